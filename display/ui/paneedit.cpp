#include "display/ui/paneedit.h"

#include "display/panecharacters.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr int frameMs = 16;

bool isControl(uchar byte)
{
    return byte < 0x20 || byte == 0x7F;
}
constexpr int margin = 4;        // around the text, as a text box leaves it
constexpr int autoScrollMs = 50;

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

// Whether a key's text goes into the pane as typed text.
bool isTypedText(const QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const QChar c = text.at(0);
    return c.isPrint() || c == u'\t' || c.category() == QChar::Other_PrivateUse;
}

enum class Edit { None, Copy, Cut, Paste, SelectAll, DeleteNext, DeletePrevious, DeleteWordStart, DeleteWordEnd, LineBreak, Nothing };

// Standard editing keys and what they do; moves are in the table below.
constexpr struct {
    QKeySequence::StandardKey key;
    Edit edit;
} editKeys[] = {
    {QKeySequence::Copy, Edit::Copy},
    {QKeySequence::Cut, Edit::Cut},
    {QKeySequence::Paste, Edit::Paste},
    {QKeySequence::SelectAll, Edit::SelectAll},
    {QKeySequence::Delete, Edit::DeleteNext},
    {QKeySequence::Backspace, Edit::DeletePrevious},
    {QKeySequence::DeleteStartOfWord, Edit::DeleteWordStart},
    {QKeySequence::DeleteEndOfWord, Edit::DeleteWordEnd},
    {QKeySequence::InsertParagraphSeparator, Edit::LineBreak},
    {QKeySequence::InsertLineSeparator, Edit::LineBreak},
    // The pane keeps no history to undo.
    {QKeySequence::Undo, Edit::Nothing},
    {QKeySequence::Redo, Edit::Nothing},
};

// The keys that move the caret, with or without selecting.
constexpr struct {
    QKeySequence::StandardKey key;
    PaneEdit::Move move;
    bool select;
} moveKeys[] = {
    {QKeySequence::MoveToNextChar, PaneEdit::Move::Right, false},
    {QKeySequence::MoveToPreviousChar, PaneEdit::Move::Left, false},
    {QKeySequence::MoveToNextWord, PaneEdit::Move::WordRight, false},
    {QKeySequence::MoveToPreviousWord, PaneEdit::Move::WordLeft, false},
    {QKeySequence::MoveToNextLine, PaneEdit::Move::Down, false},
    {QKeySequence::MoveToPreviousLine, PaneEdit::Move::Up, false},
    {QKeySequence::MoveToNextPage, PaneEdit::Move::PageDown, false},
    {QKeySequence::MoveToPreviousPage, PaneEdit::Move::PageUp, false},
    {QKeySequence::MoveToStartOfLine, PaneEdit::Move::RowStart, false},
    {QKeySequence::MoveToEndOfLine, PaneEdit::Move::RowEnd, false},
    {QKeySequence::MoveToStartOfDocument, PaneEdit::Move::Start, false},
    {QKeySequence::MoveToEndOfDocument, PaneEdit::Move::End, false},
    {QKeySequence::SelectNextChar, PaneEdit::Move::Right, true},
    {QKeySequence::SelectPreviousChar, PaneEdit::Move::Left, true},
    {QKeySequence::SelectNextWord, PaneEdit::Move::WordRight, true},
    {QKeySequence::SelectPreviousWord, PaneEdit::Move::WordLeft, true},
    {QKeySequence::SelectNextLine, PaneEdit::Move::Down, true},
    {QKeySequence::SelectPreviousLine, PaneEdit::Move::Up, true},
    {QKeySequence::SelectNextPage, PaneEdit::Move::PageDown, true},
    {QKeySequence::SelectPreviousPage, PaneEdit::Move::PageUp, true},
    {QKeySequence::SelectStartOfLine, PaneEdit::Move::RowStart, true},
    {QKeySequence::SelectEndOfLine, PaneEdit::Move::RowEnd, true},
    {QKeySequence::SelectStartOfDocument, PaneEdit::Move::Start, true},
    {QKeySequence::SelectEndOfDocument, PaneEdit::Move::End, true},
};

} // namespace

PaneEdit::PaneEdit(QWidget *parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PaneEdit::onScrolled);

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
    m_layout.reset(m_pane.text(), m_pane.front());
    updateMetrics();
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
    catchUp();
    viewport()->update();
    m_frameTimer.start();
}

// Brings the layout, the caret and the scroll bar up to date with the text.
void PaneEdit::catchUp()
{
    const PaneText::Changes changes = m_pane.takeChanges();
    if (changes.reset) {
        m_layout.reset(m_pane.text(), front());
        m_caret = m_anchor = front();
        m_follow = true;
    } else if (front() != m_layoutFront || end() != m_layoutEnd || changes.dirtyFrom != PaneText::unchanged) {
        m_layout.update(m_pane.text(), front(), changes.dirtyFrom);
    }
    m_layoutFront = front();
    m_layoutEnd = end();
    m_caret = clampPosition(m_caret);
    m_anchor = clampPosition(m_anchor);
    // A selection being dragged out with the mouse is not taken from under it.
    if (changes.caretToEnd && !m_dragging) {
        m_caret = m_anchor = end();
        m_caretAtRowEnd = false;
        m_wantedColumn = -1;
    }
    updateScrollBar();
}

void PaneEdit::updateMetrics()
{
    const QFontMetricsF fm(font());
    m_cellWidth = std::max<qreal>(1, fm.horizontalAdvance(QLatin1Char('0')));
    m_lineHeight = std::max(1, int(std::ceil(fm.lineSpacing())));
    m_ascent = int(std::ceil(fm.ascent()));
    // What each byte draws in its column: its picture when that is one column
    // wide; a control character otherwise in caret notation (CR as M, ESC as
    // [, DEL as ?) on a tinted cell; anything else is fitted in (null here).
    for (int b = 0; b < 256; ++b) {
        const QChar glyph = PaneCharacters::glyphOf(uchar(b));
        m_advance[b] = fm.horizontalAdvance(glyph);
        const bool fits = std::abs(m_advance[b] - m_cellWidth) < 0.01;
        m_tinted[b] = !fits && isControl(uchar(b));
        if (fits)
            m_cellGlyph[b] = glyph;
        else if (m_tinted[b])
            m_cellGlyph[b] = QChar(b == 0x7F ? u'?' : char16_t(u'@' + b));
        else
            m_cellGlyph[b] = QChar();
    }
    updateGrid();
}

void PaneEdit::updateGrid()
{
    m_layout.setColumns(int((viewport()->width() - 2 * margin) / m_cellWidth));
    m_visibleRows = std::max(1, (viewport()->height() - 2 * margin) / m_lineHeight);
    updateScrollBar();
    viewport()->update();
}

void PaneEdit::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 maximum = std::clamp<qint64>(m_layout.rowCount() - m_visibleRows, 0, INT_MAX);
    const qint64 top = m_follow ? maximum : std::min(m_layout.rowOf(std::max(m_topPosition, front())), maximum);
    {
        QScopedValueRollback<bool> syncing(m_syncingScroll, true);
        bar->setPageStep(m_visibleRows);
        bar->setRange(0, int(maximum));
        bar->setValue(int(top));
    }
    m_topPosition = m_layout.row(top).start;
    // A view brought down to the end follows it again.
    m_follow = top >= maximum;
}

void PaneEdit::onScrolled(int value)
{
    if (m_syncingScroll)
        return;
    m_topPosition = m_layout.row(value).start;
    m_follow = value >= verticalScrollBar()->maximum();
}

void PaneEdit::scrollContentsBy(int, int)
{
    viewport()->update();
}

qint64 PaneEdit::firstShownRow() const
{
    return verticalScrollBar()->value();
}

QString PaneEdit::toPlainText() const
{
    return PaneCharacters::toDisplay(m_pane.text());
}

QString PaneEdit::shownRow(qint64 index) const
{
    const PaneLayout::Row row = m_layout.row(index);
    QString s(row.length, Qt::Uninitialized);
    for (qint64 i = 0; i < row.length; ++i)
        s[i] = PaneCharacters::glyphOf(uchar(at(row.start + i)));
    return s;
}

QString PaneEdit::shownText() const
{
    QString s;
    const qint64 rows = m_layout.rowCount();
    for (qint64 r = 0; r < rows; ++r) {
        s += shownRow(r);
        if (m_layout.row(r).endsLine && r + 1 < rows)
            s += QLatin1Char('\n');
    }
    return s;
}

bool PaneEdit::insidePair(qint64 pos) const
{
    return pos > front() && pos < end() && at(pos) == '\n' && at(pos - 1) == '\r';
}

qint64 PaneEdit::clampPosition(qint64 pos) const
{
    pos = std::clamp(pos, front(), end());
    return insidePair(pos) ? pos - 1 : pos;
}

qint64 PaneEdit::nextPosition(qint64 pos) const
{
    if (pos >= end())
        return end();
    return at(pos) == '\r' && insidePair(pos + 1) ? pos + 2 : pos + 1;
}

qint64 PaneEdit::previousPosition(qint64 pos) const
{
    if (pos <= front())
        return front();
    return insidePair(pos - 1) ? pos - 2 : pos - 1;
}

bool PaneEdit::isWordCharacter(qint64 pos) const
{
    if (pos < front() || pos >= end())
        return false;
    const QChar c = PaneCharacters::glyphOf(uchar(at(pos)));
    return c.isLetterOrNumber() || c == u'_';
}

qint64 PaneEdit::wordStart(qint64 pos) const
{
    while (pos > front() && !isWordCharacter(pos - 1))
        pos = previousPosition(pos);
    while (pos > front() && isWordCharacter(pos - 1))
        --pos;
    return pos;
}

qint64 PaneEdit::wordEnd(qint64 pos) const
{
    while (pos < end() && isWordCharacter(pos))
        ++pos;
    while (pos < end() && !isWordCharacter(pos))
        pos = nextPosition(pos);
    return pos;
}

qint64 PaneEdit::caretRow() const
{
    const qint64 row = m_layout.rowOf(m_caret);
    if (m_caretAtRowEnd && row > 0 && m_layout.row(row).start == m_caret && !m_layout.row(row - 1).endsLine)
        return row - 1;
    return row;
}

qint64 PaneEdit::positionAt(const QPoint &point, bool *atRowEnd) const
{
    const qint64 rows = m_layout.rowCount();
    const qint64 index = std::clamp<qint64>(firstShownRow() + (point.y() - margin) / m_lineHeight
                                                - (point.y() < margin ? 1 : 0),
                                            0, rows - 1);
    const PaneLayout::Row row = m_layout.row(index);
    const qint64 column = std::clamp<qint64>(std::llround((point.x() - margin) / m_cellWidth), 0, row.length);
    if (atRowEnd)
        *atRowEnd = column == row.length && !row.endsLine;
    return clampPosition(row.start + column);
}

qint64 PaneEdit::moved(Move move) const
{
    const qint64 rows = m_layout.rowCount();
    const qint64 row = caretRow();
    const auto onRow = [&](qint64 target) {
        if (target < 0)
            return front();
        if (target >= rows)
            return end();
        const qint64 column = m_wantedColumn >= 0 ? m_wantedColumn : m_caret - m_layout.row(row).start;
        const PaneLayout::Row r = m_layout.row(target);
        return clampPosition(r.start + std::min(column, r.length));
    };
    switch (move) {
    case Move::Left: return previousPosition(m_caret);
    case Move::Right: return nextPosition(m_caret);
    case Move::WordLeft: return wordStart(m_caret);
    case Move::WordRight: return wordEnd(m_caret);
    case Move::Up: return onRow(row - 1);
    case Move::Down: return onRow(row + 1);
    case Move::PageUp: return onRow(std::max<qint64>(0, row - m_visibleRows));
    case Move::PageDown: return onRow(std::min(rows - 1, row + m_visibleRows));
    case Move::RowStart: return m_layout.row(row).start;
    case Move::RowEnd: {
        const PaneLayout::Row r = m_layout.row(row);
        return clampPosition(r.start + r.length);
    }
    case Move::Start: return front();
    case Move::End: return end();
    }
    return m_caret;
}

void PaneEdit::moveCaret(qint64 pos, bool keepAnchor, bool atRowEnd)
{
    m_caret = clampPosition(pos);
    if (!keepAnchor)
        m_anchor = m_caret;
    m_caretAtRowEnd = atRowEnd;
    restartBlink();
    viewport()->update();
}

void PaneEdit::setCaretPosition(qsizetype pos, bool keepAnchor)
{
    catchUp();
    moveCaret(front() + pos, keepAnchor);
    m_wantedColumn = -1;
    ensureCaretVisible();
}

QByteArray PaneEdit::selectedBytes() const
{
    const qint64 from = std::min(m_caret, m_anchor);
    const qint64 to = std::max(m_caret, m_anchor);
    return m_pane.text().mid(qsizetype(from - front()), qsizetype(to - from));
}

void PaneEdit::replaceSelection(const QByteArray &bytes)
{
    catchUp();
    const qint64 from = std::min(m_caret, m_anchor);
    const qint64 to = std::max(m_caret, m_anchor);
    if (from == to && bytes.isEmpty())
        return;
    m_pane.applyUserEdit(qsizetype(from - front()), qsizetype(to - from), bytes);
    m_caret = m_anchor = from + bytes.size();
    m_caretAtRowEnd = false;
    m_wantedColumn = -1;
    catchUp();
    ensureCaretVisible();
    restartBlink();
    viewport()->update();
}

void PaneEdit::ensureCaretVisible()
{
    const qint64 row = caretRow();
    const qint64 top = firstShownRow();
    QScrollBar *bar = verticalScrollBar();
    if (row < top)
        bar->setValue(int(row));
    else if (row >= top + m_visibleRows)
        bar->setValue(int(std::min<qint64>(row - m_visibleRows + 1, bar->maximum())));
}

void PaneEdit::selectAll()
{
    catchUp();
    m_anchor = front();
    m_caret = end();
    m_caretAtRowEnd = false;
    updateSelectionClipboard();
    viewport()->update();
}

void PaneEdit::copy()
{
    if (hasSelection())
        QGuiApplication::clipboard()->setText(PaneCharacters::toDisplay(selectedBytes()));
}

void PaneEdit::cut()
{
    if (!hasSelection())
        return;
    copy();
    replaceSelection(QByteArray());
}

void PaneEdit::paste()
{
    insertPlainText(QGuiApplication::clipboard()->text());
}

void PaneEdit::insertPlainText(const QString &text)
{
    replaceSelection(PaneCharacters::fromDisplay(text));
}

void PaneEdit::updateSelectionClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(PaneCharacters::toDisplay(selectedBytes()), QClipboard::Selection);
}

void PaneEdit::restartBlink()
{
    m_blinkOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

// The standard editing and moving keys; true when the key was one of them.
bool PaneEdit::handleEditingKey(QKeyEvent *event)
{
    for (const auto &m : moveKeys) {
        if (!event->matches(m.key))
            continue;
        const bool vertical = m.move == Move::Up || m.move == Move::Down || m.move == Move::PageUp
                              || m.move == Move::PageDown;
        if (vertical && m_wantedColumn < 0)
            m_wantedColumn = m_caret - m_layout.row(caretRow()).start;
        const qint64 to = moved(m.move);
        const bool rowEnd = m.move == Move::RowEnd && !m_layout.row(caretRow()).endsLine;
        if (!vertical)
            m_wantedColumn = -1;
        moveCaret(to, m.select, rowEnd);
        if (m.select)
            updateSelectionClipboard();
        ensureCaretVisible();
        return true;
    }
    Edit edit = Edit::None;
    for (const auto &k : editKeys) {
        if (event->matches(k.key)) {
            edit = k.edit;
            break;
        }
    }
    // Shift with Backspace still erases.
    if (edit == Edit::None && event->key() == Qt::Key_Backspace
        && (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0)
        edit = Edit::DeletePrevious;
    const auto eraseTo = [this](qint64 other) {
        if (!hasSelection())
            m_anchor = other;
        replaceSelection(QByteArray());
    };
    switch (edit) {
    case Edit::None: return false;
    case Edit::Copy: copy(); break;
    case Edit::Cut: cut(); break;
    case Edit::Paste: paste(); break;
    case Edit::SelectAll: selectAll(); break;
    case Edit::DeleteNext: eraseTo(nextPosition(m_caret)); break;
    case Edit::DeletePrevious: eraseTo(previousPosition(m_caret)); break;
    case Edit::DeleteWordStart: eraseTo(wordStart(m_caret)); break;
    case Edit::DeleteWordEnd: eraseTo(wordEnd(m_caret)); break;
    case Edit::LineBreak: replaceSelection(QByteArrayLiteral("\r\n")); break;
    case Edit::Nothing: break;
    }
    return true;
}

bool PaneEdit::event(QEvent *event)
{
    // Editing keys belong to the pane, not to shortcuts of the window.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool plain = (key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
        bool ours = plain && (isTypedText(key) || key->key() < Qt::Key_Escape || key->key() == Qt::Key_Backspace);
        for (const auto &k : editKeys)
            ours = ours || key->matches(k.key);
        for (const auto &m : moveKeys)
            ours = ours || key->matches(m.key);
        if (ours) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void PaneEdit::keyPressEvent(QKeyEvent *event)
{
    catchUp();
    const int code = typedCharacter(event);
    if (code >= 0 && m_keyHandler) {
        const QPointer<PaneEdit> self(this);
        const bool takeIn = m_keyHandler(code);
        if (!self)
            return;
        catchUp();
        if (!takeIn) {
            event->accept();
            return;
        }
    }
    if (handleEditingKey(event)) {
        event->accept();
        return;
    }
    if (isTypedText(event)) {
        replaceSelection(PaneCharacters::fromDisplay(event->text()));
        event->accept();
        return;
    }
    event->ignore();
}

bool PaneEdit::focusNextPrevChild(bool)
{
    return false;   // Tab is a character in the pane
}

void PaneEdit::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (m_focusInHandler) {
        m_focusInHandler();
        flush();
    }
    restartBlink();
    viewport()->update();
}

void PaneEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blinkTimer.stop();
    viewport()->update();
}

void PaneEdit::mousePressEvent(QMouseEvent *event)
{
    catchUp();
    const QPoint at = event->position().toPoint();
    bool rowEnd = false;
    const qint64 pos = positionAt(at, &rowEnd);
    m_wantedColumn = -1;
    if (event->button() == Qt::LeftButton) {
        moveCaret(pos, event->modifiers() & Qt::ShiftModifier, rowEnd);
        m_dragging = true;
        m_dragAt = at;
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        moveCaret(pos, false, rowEnd);
        replaceSelection(PaneCharacters::fromDisplay(QGuiApplication::clipboard()->text(QClipboard::Selection)));
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PaneEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_dragAt = event->position().toPoint();
    bool rowEnd = false;
    const qint64 pos = positionAt(m_dragAt, &rowEnd);
    moveCaret(pos, true, rowEnd);
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() >= viewport()->height();
    if (outside && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(autoScrollMs, this);
    else if (!outside)
        m_autoScrollTimer.stop();
    event->accept();
}

void PaneEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        m_autoScrollTimer.stop();
        updateSelectionClipboard();
        event->accept();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void PaneEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    catchUp();
    const qint64 pos = positionAt(event->position().toPoint());
    qint64 from = pos;
    qint64 to = nextPosition(pos);
    if (isWordCharacter(pos)) {
        while (from > front() && isWordCharacter(from - 1))
            --from;
        to = pos;
        while (to < end() && isWordCharacter(to))
            ++to;
    }
    m_anchor = from;
    moveCaret(to, true);
    m_dragging = false;
    updateSelectionClipboard();
    event->accept();
}

void PaneEdit::contextMenuEvent(QContextMenuEvent *event)
{
    catchUp();
    const auto shortcut = [](QKeySequence::StandardKey key) {
        return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QMenu menu(this);
    menu.addAction(tr("Cu&t") + shortcut(QKeySequence::Cut), this, &PaneEdit::cut)->setEnabled(hasSelection());
    menu.addAction(tr("&Copy") + shortcut(QKeySequence::Copy), this, &PaneEdit::copy)->setEnabled(hasSelection());
    menu.addAction(tr("&Paste") + shortcut(QKeySequence::Paste), this, &PaneEdit::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(tr("Delete"), this, [this] { replaceSelection(QByteArray()); })->setEnabled(hasSelection());
    menu.addSeparator();
    menu.addAction(tr("Select All") + shortcut(QKeySequence::SelectAll), this, &PaneEdit::selectAll)
        ->setEnabled(!m_pane.isEmpty());
    menu.exec(event->globalPos());
}

void PaneEdit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        viewport()->update();
        return;
    }
    if (event->timerId() == m_autoScrollTimer.timerId()) {
        QScrollBar *bar = verticalScrollBar();
        bar->setValue(bar->value() + (m_dragAt.y() < 0 ? -1 : 1));
        bool rowEnd = false;
        const qint64 pos = positionAt(m_dragAt, &rowEnd);
        moveCaret(pos, true, rowEnd);
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void PaneEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateGrid();
}

void PaneEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMetrics();
}

// A picture that is not one column wide in the pane's font, fitted into its
// column.
void PaneEdit::drawFitted(QPainter &p, uchar byte, const QPointF &baseline) const
{
    const qreal advance = m_advance[byte];
    p.save();
    p.translate(baseline);
    if (advance > m_cellWidth)
        p.scale(m_cellWidth / advance, 1.0);
    else
        p.translate((m_cellWidth - advance) / 2, 0);
    p.drawText(QPointF(0, 0), QString(PaneCharacters::glyphOf(byte)));
    p.restore();
}

void PaneEdit::paintEvent(QPaintEvent *event)
{
    if (m_pane.front() != m_layoutFront || m_pane.end() != m_layoutEnd || m_pane.changes().reset
        || m_pane.changes().dirtyFrom != PaneText::unchanged)
        catchUp();
    QPainter p(viewport());
    p.fillRect(event->rect(), palette().brush(QPalette::Base));
    p.setFont(font());
    const QColor textColour = palette().color(QPalette::Text);
    const QColor selectedColour = palette().color(QPalette::HighlightedText);
    const QColor highlight = palette().color(QPalette::Highlight);
    const qint64 selFrom = std::min(m_caret, m_anchor);
    const qint64 selTo = std::max(m_caret, m_anchor);
    const qint64 top = firstShownRow();
    const qint64 rows = m_layout.rowCount();

    for (qint64 i = 0; i <= m_visibleRows && top + i < rows; ++i) {
        const PaneLayout::Row row = m_layout.row(top + i);
        const qreal y = margin + i * m_lineHeight;
        const qreal baseline = y + m_ascent;
        const qint64 rowEnd = row.start + row.length;
        const auto cellX = [&](qint64 pos) { return margin + (pos - row.start) * m_cellWidth; };

        const qint64 a = std::max(selFrom, row.start);
        const qint64 b = std::min(selTo, rowEnd);
        if (a < b)
            p.fillRect(QRectF(cellX(a), y, (b - a) * m_cellWidth, m_lineHeight), highlight);
        // A selected line break shows as half a column beyond the row.
        if (row.endsLine && rowEnd < end() && selFrom <= rowEnd && selTo > rowEnd)
            p.fillRect(QRectF(cellX(rowEnd), y, m_cellWidth / 2, m_lineHeight), highlight);

        // Runs of characters drawn at once; a picture wider or narrower than
        // a column is fitted into its own.
        QString run;
        qreal runX = 0;
        bool runSelected = false;
        const auto drawRun = [&] {
            if (run.isEmpty())
                return;
            p.setPen(runSelected ? selectedColour : textColour);
            p.drawText(QPointF(runX, baseline), run);
            run.clear();
        };
        for (qint64 pos = row.start; pos < rowEnd; ++pos) {
            const uchar byte = uchar(at(pos));
            const bool selected = pos >= selFrom && pos < selTo;
            if (m_cellGlyph[byte].isNull()) {
                drawRun();
                p.setPen(selected ? selectedColour : textColour);
                drawFitted(p, byte, QPointF(cellX(pos), baseline));
                continue;
            }
            if (m_tinted[byte]) {
                QColor tint = selected ? selectedColour : textColour;
                tint.setAlphaF(0.25);
                p.fillRect(QRectF(cellX(pos), y + 1, m_cellWidth, m_lineHeight - 2), tint);
            }
            if (run.isEmpty() || selected != runSelected) {
                drawRun();
                runX = cellX(pos);
                runSelected = selected;
            }
            run += m_cellGlyph[byte];
        }
        drawRun();
    }

    if (hasFocus() && m_blinkOn) {
        const qint64 row = caretRow();
        if (row >= top && row <= top + m_visibleRows) {
            const qint64 column = m_caret - m_layout.row(row).start;
            p.fillRect(QRectF(margin + column * m_cellWidth, margin + (row - top) * m_lineHeight, 1, m_lineHeight),
                       textColour);
        }
    }
}
