/*
 * Implements the pane widget: a PaneLayout splits the PaneText into rows, a PaneCursor keeps the
 * caret and selection on those rows, and a PanePainter draws the rows in view. Text changes, blink
 * ticks and user actions all call scheduleFlush, which asks the FrameLimiter for a frame. When the
 * frame is due, showFrame runs catchUp (layout, caret, then scroll bar) and asks for a repaint.
 * Each edit or caret move first calls catchUp, so the cursor works on a layout that matches the
 * text. The view's place is kept in m_topPosition and m_follow; m_syncingScroll keeps scroll-bar
 * changes made here from counting as the user's scrolling.
 */
#include "display/ui/paneedit.h"

#include "display/panecharacters.h"
#include "display/utf8text.h"
#include "display/ui/panekeys.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Interval of the timer that scrolls one row per tick while a drag holds the pointer above or
// below the viewport.
constexpr int autoScrollMs = 50;
// The time column: the text of a time and a column of space after it.
constexpr int timeColumnCells = LineTimeText::width + 1;

} // namespace

PaneEdit::PaneEdit(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_frames([this](qint64 deadlineNs) {
        // A deadline already past waits 0 ms; otherwise nanoseconds round up to whole milliseconds
        // so the timer never fires early, e.g. 16.2 ms becomes 17 ms.
        const qint64 waitNs = std::max<qint64>(0, deadlineNs - m_frames.nowNs());
        m_frameTimer.start(int((waitNs + 999999) / 1000000));
    }, [this] { showFrame(); })
{
    setFocusPolicy(Qt::StrongFocus);
    // Keys arrive as plain key events, whose text typedBytes and isTypedText read.
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Rows are cut to the width in columns, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    // Scroll bar values are row indices; one step is one row.
    verticalScrollBar()->setSingleStep(1);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &PaneEdit::onScrolled);

    m_frameTimer.setSingleShot(true);
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &PaneEdit::frameDue);
    connect(&m_pane, &PaneText::changed, this, &PaneEdit::scheduleFlush);
    // The layout starts from the text as it stands, before any change has been taken.
    m_layout.reset(m_pane.text(), m_pane.front());
    updateMetrics();
}

void PaneEdit::setFrameTiming(const Clock *clock, FrameLimiter::Arm arm)
{
    // A wake still pending on the pane's own timer is dropped when the caller supplies its own
    // arm.
    if (arm)
        m_frameTimer.stop();
    m_frames.setTiming(clock, std::move(arm));
}

// Every change that the screen should show asks here; the screen follows at
// most once a frame (the first change after a quiet frame at once).
void PaneEdit::scheduleFlush()
{
    m_frames.request();
}

void PaneEdit::showFrame()
{
    catchUp();
    viewport()->update();
}

void PaneEdit::flush()
{
    // Counts this moment as a shown frame and drops a pending wake, so the update made here
    // replaces the one that was due.
    m_frames.shownNow();
    m_frameTimer.stop();
    showFrame();
}

// Brings the layout, the caret and the scroll bar up to date with the text.
void PaneEdit::catchUp()
{
    catchUpText();
    updateScrollBar();
}

// The layout and the caret, without the scroll bar.
void PaneEdit::catchUpText()
{
    // takeChanges consumes the changes, so a second call sees none; paintEvent only peeks at
    // changes() before deciding to call here.
    const PaneText::Changes changes = m_pane.takeChanges();
    // A reset or a UTF-8 switch rebuilds every row; otherwise rows are updated from dirtyFrom only
    // when the front, the end or the text has changed.
    if (changes.reset || m_layout.utf8() != m_pane.utf8()) {
        // A switch of UTF-8 reads the text afresh where it stands.
        if (m_layout.utf8() != m_pane.utf8())
            m_layout.setUtf8(m_pane.utf8());
        m_layout.reset(m_pane.text(), m_pane.front());
        // Only a reset moves the caret to the start and makes the view follow the end again.
        if (changes.reset) {
            m_cursor.start();
            m_follow = true;
        }
    } else if (m_pane.front() != m_layoutFront || m_pane.end() != m_layoutEnd
               || changes.dirtyFrom != PaneText::unchanged) {
        m_layout.update(m_pane.text(), m_pane.front(), changes.dirtyFrom);
    }
    // The front and end the layout now matches; paintEvent compares against them to tell whether
    // the layout lags the text.
    m_layoutFront = m_pane.front();
    m_layoutEnd = m_pane.end();
    // A selection being dragged out with the mouse is not taken from under it.
    m_cursor.follow(changes.caretToEnd && !m_dragging);
}

void PaneEdit::setTimestamps(TimestampFormat format, const LineTimeText *texts)
{
    m_timestamps = format;
    m_timeTexts = texts;
    updateGrid();
}

int PaneEdit::timeColumnWidth() const
{
    // Pixels are rounded up so the text never overlaps the times, e.g. 13 cells of 7.5 px give
    // 97.5, so 98.
    return m_timestamps == TimestampFormat::Off ? 0 : int(std::ceil(timeColumnCells * m_painter.cellWidth()));
}

void PaneEdit::setFinder(Finder finder)
{
    m_finder = std::move(finder);
    scheduleFlush();
}

void PaneEdit::selectFound(qint64 from, qint64 to)
{
    // Absolute positions must be read against a current layout.
    catchUp();
    // The first call sets both anchor and caret at from; the second keeps the anchor, so the
    // selection is [from, to) with the caret at to.
    m_cursor.moveTo(from, false);
    m_cursor.moveTo(to, true);
    caretMoved();
    ensureCaretVisible();
    scheduleFlush();
}

void PaneEdit::updateMetrics()
{
    m_painter.setFont(font());
    updateGrid();
}

void PaneEdit::updateGrid()
{
    // Columns are counted in the width left after the time column.
    const int columns = m_painter.columnsIn(viewport()->width() - timeColumnWidth());
    // A layout column count below 1 compares as 1; for bytes, setColumns alone is relied on.
    if (m_layout.utf8() && columns != std::max(1, m_layout.columns())) {
        // Read as UTF-8 the rows are worked out again from the text.
        m_layout.setColumns(columns);
        m_layout.reset(m_pane.text(), m_pane.front());
        m_layoutFront = m_pane.front();
        m_layoutEnd = m_pane.end();
    }
    m_layout.setColumns(columns);
    m_visibleRows = m_painter.rowsIn(viewport()->height());
    updateScrollBar();
    scheduleFlush();
}

// The top row in view: the last page while following the end, else the row
// of the text the view stays on.
qint64 PaneEdit::topRowToShow() const
{
    // The greatest top row, clamped to fit the scroll bar's int, e.g. 100 rows with 30 visible
    // give 70, and 10 rows give 0.
    const qint64 maximum = std::clamp<qint64>(m_layout.rowCount() - m_visibleRows, 0, INT_MAX);
    // m_topPosition is a text position, not a row, so the same text stays on top as rows above it
    // change; a position before the front maps to the first row kept.
    return m_follow ? maximum : std::min(m_layout.rowOf(std::max(m_topPosition, m_pane.front())), maximum);
}

void PaneEdit::updateScrollBar()
{
    QScrollBar *bar = verticalScrollBar();
    const qint64 maximum = std::clamp<qint64>(m_layout.rowCount() - m_visibleRows, 0, INT_MAX);
    const qint64 top = topRowToShow();
    {
        // The guard makes onScrolled and scrollContentsBy ignore the value changes made here, and
        // is restored when the block ends.
        QScopedValueRollback<bool> syncing(m_syncingScroll, true);
        bar->setPageStep(m_visibleRows);
        bar->setRange(0, int(maximum));
        bar->setValue(int(top));
    }
    // Stores the text on the top row so later layout changes keep it in view.
    m_topPosition = m_layout.row(top).start;
    // A view brought down to the end follows it again.
    m_follow = top >= maximum;
}

void PaneEdit::onScrolled(int value)
{
    if (m_syncingScroll)
        return;
    // The user moved the bar: keep the text now on top, and follow again only when the bar is at
    // its maximum.
    m_topPosition = m_layout.row(value).start;
    m_follow = value >= verticalScrollBar()->maximum();
}

// The view moved: by the user (shown within a frame), or while the scroll bar
// follows the text, whose frame is on its way already.
void PaneEdit::scrollContentsBy(int, int)
{
    if (!m_syncingScroll)
        scheduleFlush();
}

qint64 PaneEdit::firstShownRow() const
{
    // The scroll bar's value is the index of the top row.
    return verticalScrollBar()->value();
}

QString PaneEdit::toPlainText() const
{
    return PaneCharacters::toDisplay(m_pane.text(), m_pane.utf8());
}

QString PaneEdit::shownRow(qint64 index) const
{
    const PaneLayout::Row row = m_layout.row(index);
    if (m_pane.utf8()) {
        // A wide character is followed by an empty cell for its second column.
        const QByteArrayView text = QByteArrayView(m_pane.text()).sliced(qsizetype(row.start - m_pane.front()),
                                                                         qsizetype(row.length));
        QString s;
        for (const Utf8::Char &c : Utf8::decode(text)) {
            s += QStringView(QChar::fromUcs4(PaneCharacters::shownCodePoint(c.value, c.valid)));
            if (c.columns() == 2)
                s += QChar(0);
        }
        return s;
    }
    // Without UTF-8 each byte is one cell, drawn as its glyph, e.g. a 5-byte row gives 5
    // characters.
    QString s(row.length, Qt::Uninitialized);
    for (qint64 i = 0; i < row.length; ++i)
        s[i] = PaneCharacters::glyphOf(uchar(m_pane.text().at(qsizetype(row.start + i - m_pane.front()))));
    return s;
}

QString PaneEdit::shownText() const
{
    QString s;
    const qint64 rows = m_layout.rowCount();
    for (qint64 r = 0; r < rows; ++r) {
        s += shownRow(r);
        // Wrapped rows are joined without a break; a break follows only a row that ends a line,
        // and never the last row.
        if (m_layout.row(r).endsLine && r + 1 < rows)
            s += QLatin1Char('\n');
    }
    return s;
}

qint64 PaneEdit::positionAt(const QPoint &point, bool *atRowEnd) const
{
    // The time column is taken off the point so column 0 is the first text cell; rows count from
    // the top row shown.
    const PanePainter::Cell cell = m_painter.cellAt(point - QPoint(timeColumnWidth(), 0), firstShownRow());
    return m_cursor.positionAt(cell.row, cell.column, atRowEnd);
}

void PaneEdit::setCaretPosition(qsizetype pos, bool keepAnchor)
{
    catchUp();
    // pos is relative to the text kept; the cursor works on absolute positions.
    m_cursor.moveTo(m_pane.front() + pos, keepAnchor);
    caretMoved();
    ensureCaretVisible();
}

// The caret shows where it went, with the next frame.
void PaneEdit::caretMoved()
{
    restartBlink();
    scheduleFlush();
}

void PaneEdit::edit(const QByteArray &bytes)
{
    catchUp();
    // Only an edit that changed something scrolls and restarts the caret.
    if (m_cursor.replaceSelection(bytes))
        edited();
}

void PaneEdit::erase(PaneCursor::Erase what)
{
    catchUp();
    if (m_cursor.erase(what))
        edited();
}

void PaneEdit::eraseSelection()
{
    edit(QByteArray());
}

// The screen follows an edit, and the caret shows after it.
void PaneEdit::edited()
{
    // A second catchUp takes in the edit itself before the caret's row is looked up.
    catchUp();
    ensureCaretVisible();
    caretMoved();
}

void PaneEdit::ensureCaretVisible()
{
    // Scrolls the least needed, e.g. top 40 with 20 rows in view and caret on row 65 gives top 46
    // (65 − 20 + 1), limited to the bar's maximum.
    const qint64 row = m_cursor.caretRow();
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
    m_cursor.selectAll();
    updateSelectionClipboard();
    scheduleFlush();
}

void PaneEdit::copy()
{
    // Without a selection the clipboard keeps what it had.
    if (hasSelection())
        QGuiApplication::clipboard()->setText(selectedText());
}

QString PaneEdit::selectedText() const
{
    const QByteArray bytes = selectedBytes();
    if (m_timestamps == TimestampFormat::Off || !m_timeTexts)
        return PaneCharacters::toDisplay(bytes, m_pane.utf8());
    // Each line that starts in the selection, and the first one, goes with
    // its time as the time column shows it.
    const QByteArray &text = m_pane.text();
    const qint64 front = m_pane.front();
    QString out;
    // Walks the selection a line at a time, each line's text prefixed by its time.
    qint64 pos = m_cursor.selectionStart();
    const qint64 end = m_cursor.selectionEnd();
    while (pos < end) {
        const qsizetype rel = qsizetype(pos - front);
        // The line holding pos starts just after the last CR LF before it, e.g. in "ab\r\ncd" with
        // pos at 'c' (rel 4) the pair at 2 gives start 4.
        const qsizetype lineStart = rel == 0 ? 0 : qsizetype(text.lastIndexOf("\r\n", rel - 1)) + 2;
        qsizetype lineEnd = text.indexOf("\r\n", rel);
        // A piece runs to the end of its CR LF or to the end of the selection, whichever comes
        // first; the last line without CR LF runs to the end of the selection.
        const qint64 stop = lineEnd < 0 ? end : std::min<qint64>(end, front + lineEnd + 2);
        const std::optional<qint64> us =
            m_pane.times().lineTime(front + lineStart, front + (lineEnd < 0 ? text.size() : lineEnd));
        QString time;
        if (us) {
            std::optional<qint64> previous;
            if (m_timestamps == TimestampFormat::SincePreviousLine)
                previous = m_pane.times().previousLineTime(text, front, front + lineStart);
            time = m_timeTexts->text(m_timestamps, *us, previous);
        }
        // Padding to LineTimeText::width plus one space matches the timeColumnCells layout of the
        // screen.
        out += time.leftJustified(LineTimeText::width) + QLatin1Char(' ');
        out += PaneCharacters::toDisplay(QByteArrayView(text).sliced(rel, qsizetype(stop - pos)), m_pane.utf8());
        // Every later piece begins at a line start, so only the first can begin mid-line.
        pos = stop;
    }
    return out;
}

void PaneEdit::cut()
{
    if (!hasSelection())
        return;
    // Copy must run before the erase removes the selection.
    copy();
    eraseSelection();
}

void PaneEdit::paste()
{
    // Pasted text goes through the same conversion and edit as typed text.
    insertPlainText(QGuiApplication::clipboard()->text());
}

void PaneEdit::insertPlainText(const QString &text)
{
    edit(PaneCharacters::fromDisplay(text, m_pane.utf8()));
}

void PaneEdit::updateSelectionClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only platforms with a selection clipboard (as X11 has) receive it; elsewhere nothing is set.
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(PaneCharacters::toDisplay(selectedBytes(), m_pane.utf8()), QClipboard::Selection);
}

void PaneEdit::restartBlink()
{
    m_blinkOn = true;
    // The caret turns every half flash period, e.g. 500 ms for a 1000 ms flash; without focus or
    // with flash 0 it stays on and does not blink.
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
}

// The standard editing and moving keys; true when the key was one of them.
bool PaneEdit::handleEditingKey(QKeyEvent *event)
{
    using Kind = PaneKeys::Action::Kind;
    const PaneKeys::Action action = PaneKeys::actionOf(event);
    switch (action.kind) {
    case Kind::None:
        return false;
    case Kind::Move:
        // Page moves go by the rows in view.
        m_cursor.move(action.move, action.select, m_visibleRows);
        caretMoved();
        if (action.select)
            updateSelectionClipboard();
        ensureCaretVisible();
        break;
    case Kind::Copy: copy(); break;
    case Kind::Cut: cut(); break;
    case Kind::Paste: paste(); break;
    case Kind::SelectAll: selectAll(); break;
    case Kind::Erase: erase(action.erase); break;
    case Kind::LineBreak: edit(QByteArrayLiteral("\r\n")); break;
    case Kind::Nothing: break;
    }
    // Every kind but None counts as handled, so Undo and Redo are swallowed.
    return true;
}

bool PaneEdit::event(QEvent *event)
{
    // Editing keys belong to the pane, not to shortcuts of the window.
    if (event->type() == QEvent::ShortcutOverride && PaneKeys::isPaneKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as a key press here instead of firing a
        // window shortcut.
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

void PaneEdit::keyPressEvent(QKeyEvent *event)
{
    catchUp();
    const QByteArray typed = PaneKeys::typedBytes(event, m_pane.utf8());
    if (!typed.isEmpty() && m_keyHandler) {
        // The handler may destroy the pane; the guarded pointer turns null if it does.
        const QPointer<PaneEdit> self(this);
        const bool takeIn = m_keyHandler(typed);
        if (!self)
            return;
        // The handler may have changed the text.
        catchUp();
        // A declined key is consumed whole: neither inserted nor run as an editing key, e.g.
        // Backspace, which types '\b', then erases nothing.
        if (!takeIn) {
            event->accept();
            return;
        }
    }
    // A time the handler gave the key belongs to this key's edit only.
    const auto keyDone = qScopeGuard([this] { m_pane.setTypedTime(std::nullopt); });
    if (handleEditingKey(event)) {
        event->accept();
        return;
    }
    if (PaneKeys::isTypedText(event)) {
        // Printable text becomes bytes in the pane's current reading (byte or UTF-8).
        edit(PaneCharacters::fromDisplay(event->text(), m_pane.utf8()));
        event->accept();
        return;
    }
    // Unhandled keys go on to the parent.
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
        // Shows at once whatever the handler changed, instead of a frame later.
        flush();
    }
    caretMoved();
}

void PaneEdit::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    // Without focus paintEvent draws no caret; the frame removes it.
    m_blinkTimer.stop();
    scheduleFlush();
}

void PaneEdit::mousePressEvent(QMouseEvent *event)
{
    catchUp();
    const QPoint at = event->position().toPoint();
    bool rowEnd = false;
    const qint64 pos = positionAt(at, &rowEnd);
    if (event->button() == Qt::LeftButton) {
        // Shift extends the selection from the existing anchor; the press starts a drag that mouse
        // moves extend.
        m_cursor.moveTo(pos, event->modifiers() & Qt::ShiftModifier, rowEnd);
        caretMoved();
        m_dragging = true;
        m_dragAt = at;
        event->accept();
        return;
    }
    if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // A middle click collapses the selection at the click, then inserts the selection
        // clipboard there.
        m_cursor.moveTo(pos, false, rowEnd);
        caretMoved();
        edit(PaneCharacters::fromDisplay(QGuiApplication::clipboard()->text(QClipboard::Selection), m_pane.utf8()));
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

void PaneEdit::mouseMoveEvent(QMouseEvent *event)
{
    // Only a drag started by a left press here extends the selection.
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_dragAt = event->position().toPoint();
    bool rowEnd = false;
    const qint64 pos = positionAt(m_dragAt, &rowEnd);
    m_cursor.moveTo(pos, true, rowEnd);
    caretMoved();
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() >= viewport()->height();
    // A timer already running is not restarted, so the scroll pace stays even while the pointer
    // moves outside.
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
        // The selection goes to the selection clipboard once, when the drag ends.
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
    m_cursor.selectWordAt(positionAt(event->position().toPoint()));
    caretMoved();
    // Ends the drag that the preceding press began, so later moves do not change the word
    // selection.
    m_dragging = false;
    updateSelectionClipboard();
    event->accept();
}

void PaneEdit::contextMenuEvent(QContextMenuEvent *event)
{
    catchUp();
    const auto shortcut = [](QKeySequence::StandardKey key) {
        // QMenu shows the text after a tab as the shortcut column.
        return QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    QMenu menu(this);
    menu.addAction(tr("Cu&t") + shortcut(QKeySequence::Cut), this, &PaneEdit::cut)->setEnabled(hasSelection());
    menu.addAction(tr("&Copy") + shortcut(QKeySequence::Copy), this, &PaneEdit::copy)->setEnabled(hasSelection());
    menu.addAction(tr("&Paste") + shortcut(QKeySequence::Paste), this, &PaneEdit::paste)
        ->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    menu.addAction(tr("Delete"), this, &PaneEdit::eraseSelection)->setEnabled(hasSelection());
    menu.addSeparator();
    menu.addAction(tr("Select All") + shortcut(QKeySequence::SelectAll), this, &PaneEdit::selectAll)
        ->setEnabled(!m_pane.isEmpty());
    // exec runs a local event loop until the menu closes.
    menu.exec(event->globalPos());
}

void PaneEdit::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_blinkOn = !m_blinkOn;
        scheduleFlush();
        return;
    }
    if (event->timerId() == m_autoScrollTimer.timerId()) {
        QScrollBar *bar = verticalScrollBar();
        // One row toward the pointer's side, then the selection is stretched to the text now under
        // the unmoved pointer.
        bar->setValue(bar->value() + (m_dragAt.y() < 0 ? -1 : 1));
        bool rowEnd = false;
        const qint64 pos = positionAt(m_dragAt, &rowEnd);
        m_cursor.moveTo(pos, true, rowEnd);
        caretMoved();
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

void PaneEdit::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new size can change both the columns and the rows in view.
    updateGrid();
}

void PaneEdit::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    // Cell size follows the font, and with it columns and rows.
    if (event->type() == QEvent::FontChange)
        updateMetrics();
}

void PaneEdit::paintEvent(QPaintEvent *event)
{
    // Text that came after the frame was asked for shows now; the scroll bar
    // follows with the next frame, which is on its way, so that painting asks
    // for no paint of its own.
    qint64 top = firstShownRow();
    if (m_pane.front() != m_layoutFront || m_pane.end() != m_layoutEnd || m_pane.changes().reset
        || m_pane.changes().dirtyFrom != PaneText::unchanged) {
        catchUpText();
        top = topRowToShow();
    }
    PanePainter::View view;
    view.topRow = top;
    view.rows = m_visibleRows;
    view.selectionStart = m_cursor.selectionStart();
    view.selectionEnd = m_cursor.selectionEnd();
    // The caret is drawn only with focus and in the on half of the blink.
    if (hasFocus() && m_blinkOn) {
        view.caretRow = m_cursor.caretRow();
        // The caret's column is counted from its row's start, so wide characters count their
        // cells.
        view.caretColumn = m_cursor.columnOf(m_layout.row(view.caretRow).start, m_cursor.caret());
    }
    view.text = palette().color(QPalette::Text);
    view.selectedText = palette().color(QPalette::HighlightedText);
    view.highlight = palette().color(QPalette::Highlight);
    view.base = palette().brush(QPalette::Base);
    view.gutterColumns = m_timestamps == TimestampFormat::Off ? 0 : timeColumnCells;
    view.timestamps = m_timestamps;
    view.timeText = m_timeTexts;
    view.gutterText = palette().color(QPalette::Disabled, QPalette::Text);
    if (m_finder && m_layout.rowCount() > 0) {
        // The search spans from the top row to one row past the view, clamped to the last row,
        // e.g. top 10, 20 rows in view, 100 rows: rows 10 to 30.
        const qint64 last = std::min(view.topRow + m_visibleRows, m_layout.rowCount() - 1);
        const PaneLayout::Row end = m_layout.row(last);
        view.found = m_finder(m_layout.row(view.topRow).start, end.start + end.length);
        view.foundBackground = QColor(255, 230, 100);
    }
    QPainter p(viewport());
    m_painter.paint(p, event->rect(), m_pane, m_layout, view);
}
