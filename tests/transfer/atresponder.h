#pragma once

#include "ptypair.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <unistd.h>

// A modem on the far end of a pty: it records every byte it hears and answers
// the tone-dial command (ended by CR) with "CONNECT" and the hang-up command
// "ATH" with "OK". Reads as bytes arrive, inside the event loop.
class AtResponder : public QObject
{
public:
    explicit AtResponder(PtyPair &pty) : m_pty(pty), m_notifier(pty.masterFd(), QSocketNotifier::Read)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    }

    QByteArray heard;          // every byte, in order
    QList<QByteArray> commands;

    void readAvailable()
    {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(m_pty.masterFd(), buf, sizeof buf)) > 0) {
            heard.append(buf, n);
            m_pending.append(buf, n);
        }
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            m_notifier.setEnabled(false);   // the port side is gone for now
        answer();
    }

private:
    void answer()
    {
        for (;;) {
            if (m_pending.startsWith("ATH")) {
                reply("ATH", "OK\r\n", 3);
            } else if (m_pending.startsWith("ATDT") && m_pending.contains('\r')) {
                const qsizetype end = m_pending.indexOf('\r');
                reply(m_pending.left(end), "CONNECT\r\n", end + 1);
            } else if (!m_pending.isEmpty() && !QByteArray("ATDT").startsWith(m_pending.left(4))) {
                m_pending.remove(0, 1);   // not the start of a command
            } else {
                return;
            }
        }
    }
    void reply(const QByteArray &command, const QByteArray &answer, qsizetype used)
    {
        commands << command;
        m_pending.remove(0, used);
        m_pty.write(answer);
    }

    PtyPair &m_pty;
    QSocketNotifier m_notifier;
    QByteArray m_pending;
};
