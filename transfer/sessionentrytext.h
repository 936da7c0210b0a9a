#pragma once

#include "transfer/sessionentry.h"

#include <QString>

// What an entry of the session record says, in the words of the Session
// window and its CSV export.
namespace SessionEntryText {

// Its local time of day, "09:26:53.589793".
QString timeOfDay(const SessionEntry &e);
// A command by its kind, slot and name: "PRESS 3 Reset".
QString commandName(const SendCause &cause);
// What sent bytes: "key", a command's name, "file NAME @ OFFSET", "dial",
// "hang up".
QString source(const SendCause &cause);
// What an entry says beyond its bytes: an event's text, the port's change, a
// command's step.
QString detail(const SessionEntry &e);
// The reply times of an entry that waits for one: "waiting", "no reply" or
// "FIRST / END ms".
QString reply(const SessionEntry &e);
// The first shownBytes of bytes as printable text or as HEX tokens, with the
// whole count after "…" when there are more.
QString bytes(const QByteArray &bytes, bool hex, qsizetype shownBytes);

} // namespace SessionEntryText
