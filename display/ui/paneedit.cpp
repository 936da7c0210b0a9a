#include "display/ui/paneedit.h"

#include "display/panecharacters.h"

#include <QKeyEvent>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

constexpr int frameMs = 16;

// The character a key produces, as the byte the port receives: Enter is CR,
// Control with a letter its control code; -1 for a key that produces none.
int typedCharacter(const QKeyEvent *e)
{
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = e->key();
    if (mods == Qt::ControlModifier)
        return key >= Qt::Key_A && key <= Qt::Key_Z ? key - Qt::Key_A + 1 : -1;
    if (mods == Qt::AltModifier || (mods & Qt::MetaModifier))
        return -1;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return '\r';
    case Qt::Key_Backspace:
        return '\b';
    case Qt::Key_Tab:
        return '\t';
    case Qt::Key_Escape:
        return 27;
    default:
        break;
    }
    const QString text = e->text();
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return -1;
    const int b = PaneCharacters::byteOf(text.at(0));
    return b < 0 ? '?' : b;
}

QString screenText(QTextDocument *doc, int from, int to)
{
    QTextCursor c(doc);
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    s.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return s;
}

} // namespace

PaneEdit::PaneEdit(QWidget *parent) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    m_frameTimer.setSingleShot(true);
    m_frameTimer.setInterval(frameMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &PaneEdit::flush);
    connect(&m_frameTimer, &QTimer::timeout, this, [this] {
        if (m_flushWanted)
            flush();
    });
    connect(&m_pane, &PaneText::changed, this, &PaneEdit::scheduleFlush);
    connect(document(), &QTextDocument::contentsChange, this, &PaneEdit::onContentsChange);
}

void PaneEdit::scheduleFlush()
{
    if (m_flushWanted)
        return;
    m_flushWanted = true;
    // The first change after a quiet frame shows at once; later ones wait for
    // the frame to end.
    if (!m_frameTimer.isActive())
        m_flushTimer.start();
}

void PaneEdit::flush()
{
    m_flushTimer.stop();
    m_flushWanted = false;
    const PaneText::Changes changes = m_pane.takeChanges();
    QScopedValueRollback<bool> syncing(m_syncing, true);
    QTextDocument *doc = document();
    const QByteArray &text = m_pane.text();
    const qint64 front = m_pane.front();
    const qint64 end = m_pane.end();

    bool whole = changes.reset || m_rebuild;
    if (!whole) {
        // What the screen shows and the text still holds unchanged.
        const qint64 keptFrom = std::max(front, m_shownStart);
        qint64 keptTo = std::min(changes.dirtyFrom, m_shownEnd);
        // A CR at the end of it may have got or lost its LF: show it anew.
        if (keptTo > keptFrom && text[keptTo - 1 - front] == '\r')
            --keptTo;
        whole = keptTo <= keptFrom;
        if (!whole) {
            QTextCursor c(doc);
            const int screenEnd = doc->characterCount() - 1;
            const ScreenPos tail = screenPosOf(keptTo);
            if (tail.pos < screenEnd) {
                c.setPosition(tail.pos);
                c.setPosition(screenEnd, QTextCursor::KeepAnchor);
                c.removeSelectedText();
            }
            if (keptFrom > m_shownStart) {
                const ScreenPos head = screenPosOf(keptFrom);
                c.setPosition(0);
                c.setPosition(head.pos, QTextCursor::KeepAnchor);
                c.removeSelectedText();
                // The cut took the CR of a pair: its LF now stands alone.
                if (head.afterPair)
                    c.insertText(PaneCharacters::toDisplay(QByteArrayView("\n", 1)));
                m_shownStart = keptFrom;
            }
            if (keptTo < end) {
                c.movePosition(QTextCursor::End);
                c.insertText(PaneCharacters::toDisplay(QByteArrayView(text).sliced(keptTo - front)));
            }
            m_shownEnd = end;
        }
    }
    if (whole)
        showWhole();
    m_rebuild = false;
    trimFront();

    if (changes.caretToEnd) {
        QTextCursor c = textCursor();
        c.movePosition(QTextCursor::End);
        setTextCursor(c);
    }
    m_frameTimer.start();
}

void PaneEdit::showWhole()
{
    const QByteArray &text = m_pane.text();
    const qint64 front = m_pane.front();
    qsizetype start = std::max<qsizetype>(0, text.size() - maxShownChars);
    int pairs = 0;
    for (qsizetype i = text.size(); i > start;) {
        i = QByteArrayView(text).first(i).lastIndexOf("\r\n");
        if (i < start)
            break;
        if (++pairs == maxShownLines) {
            start = i + 2;
            break;
        }
    }
    if (start > 0 && text[start - 1] == '\r' && start < text.size() && text[start] == '\n')
        ++start;
    setPlainText(PaneCharacters::toDisplay(QByteArrayView(text).sliced(start)));
    m_shownStart = front + start;
    m_shownEnd = m_pane.end();
}

void PaneEdit::trimFront()
{
    QTextDocument *doc = document();
    int cut = 0;
    const int blocks = doc->blockCount();
    if (blocks > maxShownLines)
        cut = doc->findBlockByNumber(blocks - maxShownLines).position();
    const int length = doc->characterCount() - 1;
    if (length - cut > maxShownChars) {
        int x = length - maxShownChars;
        const QTextBlock b = doc->findBlock(x);
        if (b.position() < x && b.next().isValid())
            x = b.next().position();
        cut = std::max(cut, x);
    }
    if (cut <= 0)
        return;
    const qint64 removed = cut + doc->findBlock(cut).blockNumber();
    QTextCursor c(doc);
    c.setPosition(cut, QTextCursor::KeepAnchor);
    c.removeSelectedText();
    m_shownStart += removed;
}

// Every line break on screen stands for two characters of the text, so the
// text position of a screen position is it plus the line breaks before it.
qint64 PaneEdit::absoluteOf(int screenPos) const
{
    return m_shownStart + screenPos + document()->findBlock(screenPos).blockNumber();
}

PaneEdit::ScreenPos PaneEdit::screenPosOf(qint64 absolutePos) const
{
    const QTextDocument *doc = document();
    int lo = 0;
    int hi = doc->blockCount() - 1;
    while (lo < hi) {
        const int mid = (lo + hi + 1) / 2;
        if (m_shownStart + doc->findBlockByNumber(mid).position() + mid <= absolutePos)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock b = doc->findBlockByNumber(lo);
    const qint64 offset = absolutePos - (m_shownStart + b.position() + lo);
    const int length = b.length() - 1;
    if (offset <= length)
        return {b.position() + int(offset), false};
    return {b.position() + length + 1, true};
}

void PaneEdit::onContentsChange(int pos, int /*removed*/, int added)
{
    if (m_syncing)
        return;
    QTextDocument *doc = document();
    const int length = doc->characterCount() - 1;
    pos = std::clamp(pos, 0, length);
    const int insertedEnd = std::clamp(pos + added, pos, length);

    // The screen after the edit matches the text before it from insertedEnd
    // on: count that part's characters back from the end.
    const qint64 from = absoluteOf(pos);
    const qint64 after = (length - insertedEnd) + (doc->blockCount() - 1 - doc->findBlock(insertedEnd).blockNumber());
    const qint64 to = m_shownEnd - after;
    const QByteArray inserted = PaneCharacters::fromDisplay(screenText(doc, pos, insertedEnd));

    const qint64 front = m_pane.front();
    const PaneText::Changes &pending = m_pane.changes();
    const qint64 keptFrom = std::max(front, m_shownStart);
    const qint64 keptTo = std::min(pending.dirtyFrom, m_shownEnd);
    if (pending.reset || m_rebuild || from < keptFrom || to > keptTo || to < from) {
        // The edit was made on a screen the text has moved on from: keep what
        // fits and show the text anew.
        const qint64 a = std::clamp(from, front, m_pane.end());
        const qint64 b = std::clamp(to, a, m_pane.end());
        m_pane.applyUserEdit(a - front, b - a, inserted);
        m_rebuild = true;
        scheduleFlush();
        return;
    }
    m_pane.applyUserEdit(from - front, to - from, inserted);
    m_shownEnd += inserted.size() - (to - from);
    normalize(pos, insertedEnd, from, from + inserted.size());
}

// After a user edit: a CR and an LF that now meet show as one line break, and
// characters without a byte show as the "?" they became.
void PaneEdit::normalize(int screenFrom, int screenTo, qint64 from, qint64 to)
{
    const QByteArray &text = m_pane.text();
    const qint64 front = m_pane.front();
    const qint64 lowest = std::max(front, m_shownStart);
    qint64 r0 = from;
    qint64 r1 = to;
    if (r0 > lowest && text[r0 - 1 - front] == '\r') {
        --r0;
        --screenFrom;
    }
    if (r1 > front && r1 < m_shownEnd && text[r1 - front] == '\n' && text[r1 - 1 - front] == '\r') {
        ++r1;
        ++screenTo;
    }
    const QString shown = PaneCharacters::toDisplay(QByteArrayView(text).sliced(r0 - front, r1 - r0));
    if (shown == screenText(document(), screenFrom, screenTo))
        return;
    QScopedValueRollback<bool> syncing(m_syncing, true);
    QTextCursor c(document());
    c.setPosition(screenFrom);
    c.setPosition(screenTo, QTextCursor::KeepAnchor);
    c.insertText(shown);
    QTextCursor caret = textCursor();
    caret.setPosition(screenPosOf(to).pos);
    setTextCursor(caret);
}

void PaneEdit::keyPressEvent(QKeyEvent *event)
{
    flush();
    const int code = typedCharacter(event);
    if (code >= 0 && m_keyHandler) {
        const QPointer<PaneEdit> self(this);
        const bool takeIn = m_keyHandler(code);
        if (!self)
            return;
        flush();
        if (!takeIn) {
            event->accept();
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(event);
}

void PaneEdit::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    if (m_focusInHandler) {
        m_focusInHandler();
        flush();
    }
}

void PaneEdit::insertFromMimeData(const QMimeData *source)
{
    flush();
    QPlainTextEdit::insertFromMimeData(source);
}

void PaneEdit::contextMenuEvent(QContextMenuEvent *event)
{
    flush();
    QPlainTextEdit::contextMenuEvent(event);
}
