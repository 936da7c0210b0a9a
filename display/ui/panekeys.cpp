/*
 * Turns key events into what the pane does with them. Two tables pair Qt's standard key sequences
 * with edits and with caret moves; typedCharacter and typedBytes give the bytes a key types;
 * isTypedText tells whether a key's text goes into the pane; and isPaneKey decides which keys the
 * pane claims ahead of window shortcuts. actionOf tries the move table, then the edit table, then
 * Shift with Backspace.
 */
#include "display/ui/panekeys.h"

#include "display/panecharacters.h"
#include "display/utf8text.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

using Kind = PaneKeys::Action::Kind;
using Move = PaneCursor::Move;
using Erase = PaneCursor::Erase;

// Standard editing keys and what they do.
constexpr struct {
    QKeySequence::StandardKey key;
    Kind kind;
    // Read only for Kind::Erase; other rows leave it defaulted.
    Erase erase;
} editKeys[] = {
    {QKeySequence::Copy, Kind::Copy, {}},
    {QKeySequence::Cut, Kind::Cut, {}},
    {QKeySequence::Paste, Kind::Paste, {}},
    {QKeySequence::SelectAll, Kind::SelectAll, {}},
    {QKeySequence::Delete, Kind::Erase, Erase::NextCharacter},
    {QKeySequence::Backspace, Kind::Erase, Erase::PreviousCharacter},
    {QKeySequence::DeleteStartOfWord, Kind::Erase, Erase::WordStart},
    {QKeySequence::DeleteEndOfWord, Kind::Erase, Erase::WordEnd},
    {QKeySequence::InsertParagraphSeparator, Kind::LineBreak, {}},
    {QKeySequence::InsertLineSeparator, Kind::LineBreak, {}},
    // The pane keeps no history to undo.
    {QKeySequence::Undo, Kind::Nothing, {}},
    {QKeySequence::Redo, Kind::Nothing, {}},
};

// The keys that move the caret, with or without selecting.
constexpr struct {
    QKeySequence::StandardKey key;
    Move move;
    // True keeps the anchor, so the move extends the selection.
    bool select;
} moveKeys[] = {
    {QKeySequence::MoveToNextChar, Move::Right, false},
    {QKeySequence::MoveToPreviousChar, Move::Left, false},
    {QKeySequence::MoveToNextWord, Move::WordRight, false},
    {QKeySequence::MoveToPreviousWord, Move::WordLeft, false},
    {QKeySequence::MoveToNextLine, Move::Down, false},
    {QKeySequence::MoveToPreviousLine, Move::Up, false},
    {QKeySequence::MoveToNextPage, Move::PageDown, false},
    {QKeySequence::MoveToPreviousPage, Move::PageUp, false},
    {QKeySequence::MoveToStartOfLine, Move::RowStart, false},
    {QKeySequence::MoveToEndOfLine, Move::RowEnd, false},
    {QKeySequence::MoveToStartOfDocument, Move::Start, false},
    {QKeySequence::MoveToEndOfDocument, Move::End, false},
    {QKeySequence::SelectNextChar, Move::Right, true},
    {QKeySequence::SelectPreviousChar, Move::Left, true},
    {QKeySequence::SelectNextWord, Move::WordRight, true},
    {QKeySequence::SelectPreviousWord, Move::WordLeft, true},
    {QKeySequence::SelectNextLine, Move::Down, true},
    {QKeySequence::SelectPreviousLine, Move::Up, true},
    {QKeySequence::SelectNextPage, Move::PageDown, true},
    {QKeySequence::SelectPreviousPage, Move::PageUp, true},
    {QKeySequence::SelectStartOfLine, Move::RowStart, true},
    {QKeySequence::SelectEndOfLine, Move::RowEnd, true},
    {QKeySequence::SelectStartOfDocument, Move::Start, true},
    {QKeySequence::SelectEndOfDocument, Move::End, true},
};

} // namespace

namespace PaneKeys {

int typedCharacter(const QKeyEvent *e)
{
    // Shift is left out, so it never blocks a character.
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const int key = e->key();
    if (mods == Qt::ControlModifier)
        return key >= Qt::Key_A && key <= Qt::Key_Z ? key - Qt::Key_A + 1 : -1;
    // Alt alone or any key with Meta types nothing; Ctrl with Alt falls through and is read from
    // its text.
    if (mods == Qt::AltModifier || (mods & Qt::MetaModifier))
        return -1;
    switch (key) {
    // These keys type fixed control codes: CR 13, BS 8, TAB 9, ESC 27.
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
    // Other control characters and DEL in the text type nothing.
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return -1;
    const int b = PaneCharacters::byteOf(text.at(0));
    // A character with no byte in the pane's table types '?'.
    return b < 0 ? '?' : b;
}

QByteArray typedBytes(const QKeyEvent *e, bool utf8)
{
    const int code = typedCharacter(e);
    if (code < 0)
        return {};
    // Read as UTF-8, a non-ASCII character types its UTF-8 bytes, e.g. 'é' gives C3 A9; an empty
    // encoding falls back to the single byte.
    if (utf8 && !e->text().isEmpty() && e->text().at(0).unicode() >= 0x80) {
        const QByteArray bytes = Utf8::encode(e->text());
        if (!bytes.isEmpty())
            return bytes;
    }
    return QByteArray(1, char(code));
}

bool isTypedText(const QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    // Keypad and group-switch flags are ignored; Ctrl or Ctrl+Shift chords are commands, not text.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    const QChar c = text.at(0);
    return c.isPrint() || c == u'\t' || c.category() == QChar::Other_PrivateUse;
}

bool isPaneKey(const QKeyEvent *e)
{
    // Unmodified or shifted keys are claimed when they type text, are Backspace, or have codes
    // below Qt::Key_Escape, where Qt's character keys lie.
    const bool plain = (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0;
    if (plain && (isTypedText(e) || e->key() < Qt::Key_Escape || e->key() == Qt::Key_Backspace))
        return true;
    // Claiming the standard sequences keeps Ctrl+C and the like in the pane instead of the
    // window's shortcuts.
    for (const auto &k : editKeys) {
        if (e->matches(k.key))
            return true;
    }
    for (const auto &m : moveKeys) {
        if (e->matches(m.key))
            return true;
    }
    return false;
}

Action actionOf(const QKeyEvent *e)
{
    Action a;
    // Moves are tried first; the first matching row wins.
    for (const auto &m : moveKeys) {
        if (e->matches(m.key)) {
            a.kind = Kind::Move;
            a.move = m.move;
            a.select = m.select;
            return a;
        }
    }
    for (const auto &k : editKeys) {
        if (e->matches(k.key)) {
            a.kind = k.kind;
            a.erase = k.erase;
            return a;
        }
    }
    // Shift with Backspace still erases.
    if (e->key() == Qt::Key_Backspace && (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
        a.kind = Kind::Erase;
        a.erase = Erase::PreviousCharacter;
    }
    return a;
}

} // namespace PaneKeys
