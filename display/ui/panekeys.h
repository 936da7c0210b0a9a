#pragma once

#include "display/panecursor.h"

#include <QByteArray>

class QKeyEvent;

// What a key does in a pane: the character it types, and the standard keys
// that move the caret or edit.
namespace PaneKeys {

// The character a key produces, as the byte the port receives: Enter is CR,
// Control with a letter its control code; -1 for a key that produces none.
int typedCharacter(const QKeyEvent *e);
// The bytes a key sends: its typedCharacter(), or read as UTF-8 (utf8) the
// UTF-8 bytes of a character past ASCII; empty for a key that produces none.
QByteArray typedBytes(const QKeyEvent *e, bool utf8);

// Whether a key's text goes into the pane as typed text.
bool isTypedText(const QKeyEvent *e);

// Whether the pane takes the key before the window's shortcuts do.
bool isPaneKey(const QKeyEvent *e);

struct Action
{
    enum class Kind { None, Move, Copy, Cut, Paste, SelectAll, Erase, LineBreak, Nothing };
    Kind kind = Kind::None;
    PaneCursor::Move move = PaneCursor::Move::Right;
    bool select = false;
    PaneCursor::Erase erase = PaneCursor::Erase::NextCharacter;
};

// The standard moving or editing key e is, if any.
Action actionOf(const QKeyEvent *e);

} // namespace PaneKeys
