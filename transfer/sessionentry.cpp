/*
 * Turns entry kinds, send sources and the two step enums into the names the record uses and back,
 * and converts raw bytes to and from the record's hex and printable forms. Each name table is a
 * fixed array of value–name pairs searched linearly by two shared templates, so adding a name
 * means adding one pair. The encoders append to a caller's buffer, and the decoders return no
 * value on any malformed input rather than a partial result.
 */
#include "transfer/sessionentry.h"

#include "base/hexdigits.h"

#include <array>

namespace {

// Linear search over the pairs; the first exact, case-sensitive match wins, and an unknown name
// gives no value.
template <typename E, std::size_t N>
std::optional<E> lookUp(const std::array<std::pair<E, const char *>, N> &names, QByteArrayView name)
{
    for (const auto &[value, text] : names) {
        if (name == QByteArrayView(text))
            return value;
    }
    return std::nullopt;
}

// A value missing from the table gives an empty name rather than failing.
template <typename E, std::size_t N>
QByteArray nameOf(const std::array<std::pair<E, const char *>, N> &names, E value)
{
    for (const auto &[v, text] : names) {
        if (v == value)
            return QByteArray(text);
    }
    return QByteArray();
}

using K = SessionEntry::Kind;
constexpr std::array<std::pair<K, const char *>, 7> kinds{{
    {K::Tx, "tx"}, {K::Rx, "rx"}, {K::Event, "event"}, {K::Port, "port"}, {K::Command, "command"}, {K::Reply, "reply"},
    {K::Transfer, "transfer"},
}};

using S = SendSource;
constexpr std::array<std::pair<S, const char *>, 8> sources{{
    {S::Key, "key"}, {S::Press, "press"}, {S::Release, "release"}, {S::File, "file"}, {S::Dial, "dial"},
    {S::Hangup, "hangup"}, {S::Script, "script"}, {S::Transfer, "transfer"},
}};

using St = CommandStep::Step;
constexpr std::array<std::pair<St, const char *>, 4> steps{{
    {St::Start, "start"}, {St::Pause, "pause"}, {St::End, "end"}, {St::Abandoned, "abandoned"},
}};

using Ts = TransferStep::Step;
constexpr std::array<std::pair<Ts, const char *>, 3> transferSteps{{
    {Ts::Start, "start"}, {Ts::Retry, "retry"}, {Ts::End, "end"},
}};

} // namespace

// True only for a key-sent Tx whose bytes are exactly one CR; "\r\n" or a CR from a file does not
// count.
bool SessionEntry::isEnter() const
{
    return kind == Kind::Tx && cause.source == SendSource::Key && bytes == "\r";
}

QByteArray kindName(SessionEntry::Kind kind) { return nameOf(kinds, kind); }
std::optional<SessionEntry::Kind> kindFromName(QByteArrayView name) { return lookUp(kinds, name); }
QByteArray sourceName(SendSource source) { return nameOf(sources, source); }
std::optional<SendSource> sourceFromName(QByteArrayView name) { return lookUp(sources, name); }
QByteArray stepName(CommandStep::Step step) { return nameOf(steps, step); }
std::optional<CommandStep::Step> stepFromName(QByteArrayView name) { return lookUp(steps, name); }
QByteArray transferStepName(TransferStep::Step step) { return nameOf(transferSteps, step); }
std::optional<TransferStep::Step> transferStepFromName(QByteArrayView name) { return lookUp(transferSteps, name); }

// Resizes once and writes two digits per byte in place, for example bytes 0x0d 0x0a append "0d0a".
void appendHex(QByteArray &out, QByteArrayView bytes)
{
    const qsizetype at = out.size();
    out.resize(at + 2 * bytes.size());
    char *p = out.data() + at;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *p++ = lowerHexDigit(b >> 4);
        *p++ = lowerHexDigit(b & 15);
    }
}

void appendPrintable(QByteArray &out, QByteArrayView bytes)
{
    out.reserve(out.size() + bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The backslash is escaped too so that a literal "\x41" in the data cannot be read back as
        // one byte: "A\" plus byte 0x01 becomes "A\x5c\x01".
        if (b >= 0x20 && b < 0x7f && b != '\\') {
            out.append(c);
        } else {
            const char escape[4] = {'\\', 'x', lowerHexDigit(b >> 4), lowerHexDigit(b & 15)};
            out.append(escape, 4);
        }
    }
}

QByteArray printableText(QByteArrayView bytes)
{
    QByteArray out;
    appendPrintable(out, bytes);
    return out;
}

std::optional<QByteArray> bytesFromHex(QByteArrayView hex)
{
    // An odd length cannot be whole pairs, so "0d0" is rejected before any byte is decoded.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    QByteArray out(hex.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < out.size(); ++i) {
        const int high = hexValue(hex[2 * i]), low = hexValue(hex[2 * i + 1]);
        // A negative hexValue marks a non-digit, which rejects the whole input.
        if (high < 0 || low < 0)
            return std::nullopt;
        out[i] = char(high * 16 + low);
    }
    return out;
}

std::optional<QByteArray> bytesFromPrintable(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto b = static_cast<unsigned char>(c);
        // Raw bytes outside printable ASCII never appear in the printable form, so their presence
        // means the text was not produced by appendPrintable.
        if (b < 0x20 || b >= 0x7f)
            return std::nullopt;
        if (c != '\\') {
            out.append(c);
            continue;
        }
        // An escape needs three more characters after the backslash; a trailing "\x4" fails here
        // instead of reading past the end.
        if (i + 3 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 2]), low = hexValue(text[i + 3]);
        if (text[i + 1] != 'x' || high < 0 || low < 0)
            return std::nullopt;
        out.append(char(high * 16 + low));
        // Together with the loop's own increment this skips all four characters of "\x0d", which
        // yields the single byte 13.
        i += 3;
    }
    return out;
}
