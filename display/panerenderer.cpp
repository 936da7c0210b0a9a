#include "display/panerenderer.h"

#include "display/hextokens.h"
#include "display/panetext.h"

#include <cmath>

namespace {

// Nearest whole number, a half going to the even neighbour.
qint64 roundHalfEven(double x)
{
    const double f = std::floor(x);
    const double frac = x - f;
    if (frac > 0.5)
        return qint64(f) + 1;
    if (frac < 0.5)
        return qint64(f);
    return std::fmod(f, 2.0) == 0.0 ? qint64(f) : qint64(f) + 1;
}

} // namespace

QByteArray lineEndPairs(qint64 count)
{
    return count > 0 ? QByteArray("\r\n").repeated(count) : QByteArray();
}

PaneRenderer::PaneRenderer(PaneText &left, PaneText &right, const TerminalOptions &options)
    : m_left(left), m_right(right), m_options(options)
{
}

void PaneRenderer::renderSent(const QByteArray &text)
{
    if (hexSelected()) {
        m_left.append(toHex(text));
    } else {
        QByteArray shown = text;
        shown.replace("\r", "\r\n");
        m_left.append(shown);
    }
    levelRightPane();
}

void PaneRenderer::levelRightPane()
{
    if (!levelling())
        return;
    const double d = double(m_left.length()) / levelDivisor - double(m_right.length()) / levelDivisor;
    const qint64 n = roundHalfEven(d);
    if (n >= 1)
        m_right.append(lineEndPairs(n));
}

void PaneRenderer::renderReceived(const QByteArray &text)
{
    if (hexSelected()) {
        m_right.append(toHex(text));
        return;
    }
    // The text kept so far is where the next backspace would stand, so its
    // length tells which rule applies.
    const QByteArrayView rest(text);
    qsizetype from = 0;
    qsizetype bs = rest.indexOf('\b');
    if (bs < 0) {
        m_right.append(text);
        return;
    }
    QByteArray kept;
    kept.reserve(text.size());
    for (; bs >= 0; bs = rest.indexOf('\b', from)) {
        kept.append(rest.sliced(from, bs - from));
        from = bs + 1;
        if (kept.isEmpty()) {
            m_right.removeLast();
            return;
        }
        if (kept.size() == 1)
            return;
        kept.chop(1);
    }
    kept.append(rest.sliced(from));
    m_right.append(kept);
}

void PaneRenderer::alignPanes()
{
    if (!levelling()) {
        m_left.moveCaretToEnd();
        return;
    }
    const qint64 left = m_left.lineCount(leftWrapWidth);
    const qint64 right = m_right.lineCount(rightWrapWidth);
    if (right > left)
        m_left.append(lineEndPairs(right - left));
    else if (left > right)
        m_right.append(lineEndPairs(left - right));
    m_left.moveCaretToEnd();
}
