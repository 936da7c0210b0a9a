/*
 * Runs the bounded wait as rounds: each checks abandonment, the bound, the box delay and Cancel in
 * that order, serves events, looks at done() again, then sleeps briefly. Every exit after the box
 * appeared passes the hideWait at the end.
 */
#include "serial/boundedwait.h"

#include "base/clock.h"
#include "base/waitbox.h"

#include <QCoreApplication>

WaitEnd waitBounded(Clock &clock, WaitBox &box, const QString &text, qint64 boundMs, const std::function<bool()> &done)
{
    const qint64 start = clock.nowMs();
    bool shown = false;
    WaitEnd end = WaitEnd::Done;
    while (!done()) {
        if (box.waitsAbandoned()) {
            end = WaitEnd::Cancelled;
            break;
        }
        const qint64 now = clock.nowMs();
        if (now - start >= boundMs) {
            end = WaitEnd::TimedOut;
            break;
        }
        if (!shown && now - start >= waitBoxDelayMs) {
            box.showWait(text);
            shown = true;
        }
        if (shown && box.cancelRequested()) {
            end = WaitEnd::Cancelled;
            break;
        }
        // A wait this short may be slept whole: serve the events first.
        QCoreApplication::processEvents();
        if (done())
            break;
        // Never sleeps past the bound: start 0, bound 100, now 99 waits only until 100, and the
        // next round ends as TimedOut.
        clock.waitUntil(qMin(now + waitPollMs, start + boundMs));
    }
    if (shown)
        box.hideWait();
    return end;
}
