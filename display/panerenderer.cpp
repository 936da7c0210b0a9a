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

PaneRenderer::PaneRenderer(PaneText &left, PaneText &right, std::function<bool()> hexSelected)
    : m_left(left), m_right(right), m_hexSelected(std::move(hexSelected))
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
    // One pass over the block: the text kept so far is where the next
    // backspace would stand, so its length tells which rule applies.
    QByteArray kept;
    kept.reserve(text.size());
    for (const char c : text) {
        if (c != '\b') {
            kept.append(c);
        } else if (kept.isEmpty()) {
            m_right.removeLast();
            return;
        } else if (kept.size() == 1) {
            return;
        } else {
            kept.chop(1);
        }
    }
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
