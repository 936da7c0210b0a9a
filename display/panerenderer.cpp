#include "display/panerenderer.h"

#include "base/clock.h"
#include "display/hextokens.h"
#include "display/panetext.h"
#include "display/utf8text.h"

#include <algorithm>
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

// How many characters to cut from the start of text to bring it down to
// above: step after step characters, each cut ending between two HEX tokens
// when hex, and after a whole CR LF pair when keepPairs.
qsizetype cutLength(QByteArrayView text, qsizetype above, qsizetype step, bool hex, bool keepPairs)
{
    // Cut by step as often as it takes (a block in HEX adds four characters
    // a byte, more than one cut takes away), all in one go.
    qsizetype cut = 0;
    while (text.size() - cut > above) {
        cut += step;
        if (hex)
            cut = tokenBoundaryAtOrAfter(text, cut);
        if (keepPairs && cut > 0 && cut < text.size() && text[cut - 1] == '\r' && text[cut] == '\n')
            ++cut;
    }
    return std::min(cut, text.size());
}

// The characters [from, to) of text with their styles.
StyledText slice(const StyledText &text, qsizetype from, qsizetype to)
{
    StyledText piece;
    auto run = std::upper_bound(text.runs.begin(), text.runs.end(), from,
                                [](qsizetype pos, const StyleRun &r) { return pos < r.offset; });
    if (run != text.runs.begin())
        --run;
    for (; run != text.runs.end() && run->offset < to; ++run) {
        const qsizetype a = std::max(from, run->offset);
        const qsizetype b = std::min(to, run->offset + run->length);
        if (a < b)
            piece.append(QByteArrayView(text.text).sliced(a, b - a), run->style);
    }
    return piece;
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

int PaneRenderer::wrapWidth(const PaneText &pane) const
{
    return &pane == &m_left ? leftWrapWidth : rightWrapWidth;
}

qint64 PaneRenderer::levelLines(const PaneText &pane) const
{
    return pane.levelLineCount(wrapWidth(pane));
}

void PaneRenderer::startCounting()
{
    m_counting = true;
}

// Two empty panes with nothing counted as cut start a new session.
void PaneRenderer::startAfreshWhenEmpty()
{
    if (m_counting && m_left.isEmpty() && m_right.isEmpty() && m_left.linesCut() == 0 && m_right.linesCut() == 0)
        m_counting = false;
}

void PaneRenderer::renderSent(const QByteArray &text)
{
    renderSentAt(text, std::nullopt);
}

void PaneRenderer::renderSentAt(const QByteArray &text, std::optional<qint64> clockUs)
{
    startAfreshWhenEmpty();
    QByteArray shown;
    if (hexSelected()) {
        shown = toHex(text);
    } else {
        shown = text;
        shown.replace("\r", "\r\n");
    }
    const qint64 from = m_left.end();
    m_left.append(shown);
    if (!clockUs && m_clock)
        clockUs = m_clock->nowUs();
    if (clockUs)
        m_left.times().stamp(from, m_left.end(), *clockUs);
    if (levelling())
        levelRightPane();
    cutLeftPane();
}

void PaneRenderer::levelRightPane()
{
    qint64 n;
    if (m_counting) {
        // By lines: the right pane is brought down to the left pane's last
        // line, where an answer then starts. Levelling by length would fall
        // behind by a fraction of a line with every send that nothing
        // answers.
        n = levelLines(m_left) - 1 - levelLines(m_right);
    } else {
        n = roundHalfEven(double(m_left.length()) / levelDivisor - double(m_right.length()) / levelDivisor);
    }
    if (n < 1)
        return;
    pad(m_right, n);
    // Sends that nothing answers would otherwise grow the right pane until
    // the next block cuts it.
    cut(m_right, cutLength(m_right.text(), rightCutAbove, rightCutCount, hexSelected(), false));
}

// Appends pairs CR LF to the pane, as many as it shows usefully: no more than
// the other pane holds lines beside them, and none that the pane's next cut
// would drop. The rest count as cut. At least two are written, so that the
// pane ends at a line start and each pair counted stands for one line.
void PaneRenderer::pad(PaneText &pane, qint64 pairs)
{
    const PaneText &other = &pane == &m_left ? m_right : m_left;
    const qsizetype above = &pane == &m_left ? leftCutAbove : rightCutAbove;
    const qsizetype step = &pane == &m_left ? leftCutCount : rightCutCount;
    // A cut takes whole steps from the start until the pane is within above;
    // a HEX token's end can take up to three characters more.
    const qint64 room = std::max<qint64>(0, (above - pane.length() % step - 4) / 2);
    const qint64 beside = std::max<qint64>(0, levelLines(other) - other.linesCut() - 1);
    const qint64 written = std::max(std::min<qint64>(pairs, 2), std::min({pairs, room, beside}));
    pane.append(lineEndPairs(written));
    if (written < pairs) {
        pane.countAsCut(pairs - written);
        startCounting();
    }
}

void PaneRenderer::cut(PaneText &pane, qsizetype count)
{
    if (count <= 0)
        return;
    pane.cutFront(count);
    startCounting();
}

void PaneRenderer::cutRightPane()
{
    startAfreshWhenEmpty();
    cut(m_right, cutLength(m_right.text(), rightCutAbove, rightCutCount, hexSelected(), false));
}

void PaneRenderer::cutLeftPane()
{
    if (m_left.length() > leftCutAbove)
        cut(m_left, cutLength(m_left.text(), leftCutAbove, leftCutCount, hexSelected(), true));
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
        const qsizetype last = m_right.utf8() ? kept.size() - Utf8::startBefore(kept, kept.size()) : 1;
        if (kept.size() == last)
            return;
        kept.chop(last);
    }
    kept.append(rest.sliced(from));
    m_right.append(kept);
}

void PaneRenderer::renderReceived(const StyledText &text)
{
    if (hexSelected()) {
        m_right.append(toHex(text.text));
        return;
    }
    StyledText kept;
    if (!text.text.contains('\b')) {
        kept = text;
    } else {
        // The same backspace rule as for plain text, the styles going with
        // the characters kept.
        qsizetype from = 0;
        for (qsizetype bs = text.text.indexOf('\b'); bs >= 0; bs = text.text.indexOf('\b', from)) {
            kept.append(slice(text, from, bs));
            from = bs + 1;
            if (kept.isEmpty()) {
                m_right.removeLast();
                return;
            }
            // Read as UTF-8 a backspace erases a whole character.
            const qsizetype last = m_right.utf8() ? kept.text.size() - Utf8::startBefore(kept.text, kept.text.size()) : 1;
            if (kept.text.size() == last)
                return;
            (void)kept.takeLast(last);
        }
        kept.append(slice(text, from, text.text.size()));
    }
    const qint64 at = m_right.end();
    m_right.styles().append(at, kept.runs);
    m_right.append(kept.text);
}

void PaneRenderer::alignPanes()
{
    startAfreshWhenEmpty();
    if (!levelling()) {
        m_left.moveCaretToEnd();
        return;
    }
    const qint64 left = levelLines(m_left);
    const qint64 right = levelLines(m_right);
    if (right > left)
        pad(m_left, right - left);
    else if (left > right)
        pad(m_right, left - right);
    cutLeftPane();
    m_left.moveCaretToEnd();
}

void PaneRenderer::standLevel()
{
    cutLeftPane();
    const qint64 left = levelLines(m_left);
    const qint64 right = levelLines(m_right);
    if (right > left)
        m_left.countAsCut(right - left);
    else if (left > right)
        m_right.countAsCut(left - right);
}
