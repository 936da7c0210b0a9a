/*
 * Writes each session entry as one line of JSON and parses such lines back into entries. The
 * writer builds the text by hand, field by field in a fixed order, with a precomputed per-byte
 * table so received data can be recorded as fast as it arrives. The reader parses with
 * QJsonDocument and reads typed fields through a small Fields helper that records the first
 * failure, then checks the fields each kind requires. Bytes are stored twice, as hex and as
 * printable text, and the reader accepts a line only when both give the same bytes.
 */
#include "transfer/sessionjson.h"

#include "base/hexdigits.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// The "s" field is seconds with six decimals; the reader scales it back by 1e6.
constexpr qint64 usPerS = 1000000;

// A JSON string from UTF-16 text.
void appendString(QByteArray &out, const QString &text)
{
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.append('\\');
            out.append(c);
        } else if (b < 0x20) {
            const char escape[6] = {'\\', 'u', '0', '0', lowerHexDigit(b >> 4), lowerHexDigit(b & 15)};
            out.append(escape, 6);
        } else {
            out.append(c);
        }
    }
    out.append('"');
}

// A JSON string from 8-bit text, one character per byte.
void appendLatin1String(QByteArray &out, const QByteArray &text)
{
    // Each byte becomes a character U+0000 to U+00FF, so byte 0xe9 is written as two UTF-8 bytes;
    // the reader's latin1() maps it back to one.
    appendString(out, QString::fromLatin1(text));
}

// The printable form of one byte as it stands inside a JSON string (its
// backslashes and quotes escaped for JSON), and the byte's two hex digits.
struct ByteForms
{
    // Eight bytes although at most five are used, so appendBytes can copy a fixed eight bytes per
    // byte; length says how many of them count.
    char text[8];
    quint8 length;
    char hex[2];
};

struct ByteFormTable
{
    ByteForms forms[256];
    ByteFormTable()
    {
        for (int b = 0; b < 256; ++b) {
            ByteForms &f = forms[b];
            f.hex[0] = lowerHexDigit(b >> 4);
            f.hex[1] = lowerHexDigit(b & 15);
            // Same rule as appendPrintable, but every backslash is doubled for JSON: byte 0x01
            // becomes the five characters \\x01, which JSON reads as \x01, and a quote becomes \"
            // with length 2.
            if (b >= 0x20 && b < 0x7f && b != '\\') {
                f.length = b == '"' ? 2 : 1;
                f.text[0] = b == '"' ? '\\' : char(b);
                f.text[1] = char(b);
            } else {
                const char escape[5] = {'\\', '\\', 'x', lowerHexDigit(b >> 4), lowerHexDigit(b & 15)};
                std::memcpy(f.text, escape, 5);
                f.length = 5;
            }
        }
    }
};

const ByteFormTable &byteForms()
{
    // Built once on the first call; C++ guarantees the local static is initialised only once even
    // with concurrent callers.
    static const ByteFormTable table;
    return table;
}

// "hex":"...","text":"..." for the bytes, in one pass over them: received
// data is recorded at the speed it arrives.
void appendBytes(QByteArray &out, QByteArrayView bytes)
{
    const ByteForms *forms = byteForms().forms;
    const qsizetype at = out.size();
    const qsizetype n = bytes.size();
    // Room for the longest form of every byte, and for whole 8-byte copies.
    out.resize(at + 7 * n + 32);
    char *start = out.data() + at;
    char *hex = start;
    std::memcpy(hex, ",\"hex\":\"", 8);
    hex += 8;
    // The hex digits take exactly 2n characters, so the text part can start right after them and
    // both are filled in the same pass without moving data.
    char *text = hex + 2 * n;
    std::memcpy(text, "\",\"text\":\"", 10);
    text += 10;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < n; ++i) {
        const ByteForms &f = forms[p[i]];
        std::memcpy(hex, f.hex, 2);
        hex += 2;
        // The copy always writes eight bytes but advances only by the form's length; the next
        // byte's copy overwrites the excess.
        std::memcpy(text, f.text, 8);
        text += f.length;
    }
    *text++ = '"';
    // Shrinks to what was written, dropping the slack reserved above.
    out.resize(at + (text - start));
}

// Emits the separating comma first because every key follows at least the "n" field; callers pass
// plain literal names that need no escaping.
void key(QByteArray &out, const char *name)
{
    out.append(',');
    out.append('"');
    out.append(name);
    out.append('"');
    out.append(':');
}

void appendBool(QByteArray &out, bool value)
{
    out.append(value ? "true" : "false");
}

void appendReplyTime(QByteArray &out, qint64 us)
{
    // A negative time means no reply came and is written as null, which the reader's nullable
    // fixed() turns back into -1.
    if (us < 0)
        out.append("null");
    else
        appendFixed(out, us, 1000, 3);
}

void appendCommand(QByteArray &out, const SendCause &cause)
{
    key(out, "command");
    // Any source other than Press is written as "release".
    out.append(cause.source == SendSource::Press ? "\"press\"" : "\"release\"");
    key(out, "slot");
    appendNumber(out, cause.slot);
    key(out, "name");
    appendLatin1String(out, cause.name);
}

} // namespace

// Fields come in a fixed order: n, t, s, kind, then those of the kind. The caller's WallTimeText
// is passed in so its state carries from one line to the next.
void appendJsonLine(QByteArray &out, const SessionEntry &e, WallTimeText &wall)
{
    out.append("{\"n\":");
    appendNumber(out, e.n);
    key(out, "t");
    wall.append(out, e.wallUs, e.utcOffsetS);
    key(out, "s");
    appendFixed(out, e.us, usPerS, 6);
    key(out, "kind");
    out.append('"');
    out.append(kindName(e.kind));
    out.append('"');
    switch (e.kind) {
    case SessionEntry::Kind::Tx:
        key(out, "source");
        out.append('"');
        out.append(sourceName(e.cause.source));
        out.append('"');
        if (e.cause.source == SendSource::Press || e.cause.source == SendSource::Release) {
            key(out, "slot");
            appendNumber(out, e.cause.slot);
            key(out, "name");
            appendLatin1String(out, e.cause.name);
        } else if (e.cause.source == SendSource::File) {
            key(out, "file");
            appendString(out, e.cause.file);
            key(out, "offset");
            appendNumber(out, e.cause.offset);
        } else if (e.cause.source == SendSource::Script) {
            key(out, "file");
            appendString(out, e.cause.file);
            key(out, "line");
            appendNumber(out, e.cause.line);
        } else if (e.cause.source == SendSource::Transfer) {
            key(out, "protocol");
            appendString(out, e.cause.protocol);
        }
        // Tx shares the bytes and reply_to handling with Rx after writing its cause.
        [[fallthrough]];
    case SessionEntry::Kind::Rx:
        appendBytes(out, e.bytes);
        // A replyTo of 0 means no reply link and is left out; the reader leaves replyTo at 0 when
        // the key is absent.
        if (e.replyTo > 0) {
            key(out, "reply_to");
            appendNumber(out, e.replyTo);
        }
        break;
    case SessionEntry::Kind::Event:
        key(out, "code");
        appendNumber(out, e.code);
        key(out, "error");
        appendBool(out, e.error);
        key(out, "text");
        appendString(out, e.text);
        break;
    case SessionEntry::Kind::Port:
        key(out, "change");
        appendString(out, e.change);
        key(out, "open");
        appendBool(out, e.port.open);
        key(out, "port");
        appendString(out, e.port.port);
        key(out, "settings");
        appendString(out, e.port.settings);
        key(out, "handshaking");
        appendNumber(out, e.port.handshaking);
        key(out, "dtr");
        appendBool(out, e.port.dtr);
        key(out, "rts");
        appendBool(out, e.port.rts);
        key(out, "break");
        appendBool(out, e.port.breakOn);
        // Text is written only when set (a lost device); the reader treats the key as optional.
        if (!e.text.isEmpty()) {
            key(out, "text");
            appendString(out, e.text);
        }
        break;
    case SessionEntry::Kind::Command:
        key(out, "step");
        out.append('"');
        out.append(stepName(e.step));
        out.append('"');
        appendCommand(out, e.cause);
        if (e.step == CommandStep::Step::Pause) {
            key(out, "ms");
            appendNumber(out, e.pauseMs);
        }
        if (e.step == CommandStep::Step::Abandoned) {
            key(out, "text");
            appendString(out, e.text);
        }
        break;
    case SessionEntry::Kind::Transfer:
        key(out, "step");
        out.append('"');
        out.append(transferStepName(e.transferStep));
        out.append('"');
        key(out, "protocol");
        appendString(out, e.cause.protocol);
        key(out, "file");
        appendString(out, e.cause.file);
        if (!e.text.isEmpty()) {
            key(out, "text");
            appendString(out, e.text);
        }
        break;
    // Times are written in milliseconds, which the reader scales by 1e3 back to microseconds.
    case SessionEntry::Kind::Reply:
        key(out, "of");
        appendNumber(out, e.of);
        key(out, "reply_first_ms");
        appendReplyTime(out, e.replyFirstUs);
        key(out, "reply_end_ms");
        appendReplyTime(out, e.replyEndUs);
        break;
    }
    // One object per line; parseJsonLine strips this newline, or a CR LF.
    out.append("}\n");
}

// ---- reading

namespace {

// Reads typed fields from one parsed object. Each getter returns false on a missing or wrong-typed
// field and records a message through fail(); only the first message is kept. It holds a
// reference, so the object must outlive it.
class Fields
{
public:
    explicit Fields(const QJsonObject &o) : m_o(o) {}

    bool has(const char *name) const { return m_o.contains(QLatin1String(name)); }

    // A whole number within [low, high].
    bool integer(const char *name, qint64 low, qint64 high, qint64 *out)
    {
        const QJsonValue v = m_o.value(QLatin1String(name));
        if (!v.isDouble())
            return fail(name, "is not a number");
        const double d = v.toDouble();
        // The negated form also rejects NaN; fractions are rejected, so 3.5 for a slot fails.
        if (!(d >= double(low) && d <= double(high)) || d != std::floor(d))
            return fail(name, "is out of range");
        *out = qint64(d);
        return true;
    }

    // A time with up to the given decimals, as a whole count of 10^-decimals.
    bool fixed(const char *name, double scale, qint64 *out, bool nullable = false)
    {
        const QJsonValue v = m_o.value(QLatin1String(name));
        if (nullable && v.isNull()) {
            *out = -1;
            return true;
        }
        if (!v.isDouble())
            return fail(name, "is not a number");
        // For "s" of 1.5 and scale 1e6 this gives 1500000; the upper bound keeps the value where
        // doubles are still exact, and llround absorbs the rounding error of the multiplication.
        const double d = v.toDouble() * scale;
        if (!(d >= 0 && d < 9.0e15))
            return fail(name, "is out of range");
        *out = std::llround(d);
        return true;
    }

    bool string(const char *name, QString *out)
    {
        const QJsonValue v = m_o.value(QLatin1String(name));
        if (!v.isString())
            return fail(name, "is not a text");
        *out = v.toString();
        return true;
    }

    // Text of characters 0 to 255, one byte each.
    bool latin1(const char *name, QByteArray *out)
    {
        QString s;
        if (!string(name, &s))
            return false;
        // Any character above U+00FF is refused, so toLatin1() below loses nothing.
        for (const QChar c : s) {
            if (c.unicode() > 0xff)
                return fail(name, "holds a character that is not 8-bit");
        }
        *out = s.toLatin1();
        return true;
    }

    bool boolean(const char *name, bool *out)
    {
        const QJsonValue v = m_o.value(QLatin1String(name));
        if (!v.isBool())
            return fail(name, "is not true or false");
        *out = v.toBool();
        return true;
    }

    const QString &error() const { return m_error; }
    bool fail(const char *name, const char *why)
    {
        // Later failures keep the first message, so the error names the field that failed first.
        if (m_error.isEmpty())
            m_error = QStringLiteral("\"%1\" %2").arg(QLatin1String(name), QLatin1String(why));
        return false;
    }

private:
    const QJsonObject &m_o;
    QString m_error;
};

bool parseCommand(Fields &f, SessionEntry *e)
{
    QString command;
    qint64 slot = 0;
    // Slots range from 1 to 10; the name must be 8-bit text.
    if (!f.string("command", &command) || !f.integer("slot", 1, 10, &slot) || !f.latin1("name", &e->cause.name))
        return false;
    if (command != QLatin1String("press") && command != QLatin1String("release"))
        return f.fail("command", "is neither \"press\" nor \"release\"");
    e->cause.source = command == QLatin1String("press") ? SendSource::Press : SendSource::Release;
    e->cause.slot = int(slot);
    return true;
}

bool parseBytes(Fields &f, const QJsonObject &o, SessionEntry *e)
{
    const QJsonValue hex = o.value(QLatin1String("hex"));
    const QJsonValue text = o.value(QLatin1String("text"));
    // Both forms must be present; hex gives the bytes and text is only checked against them.
    if (!hex.isString())
        return f.fail("hex", "is not a text");
    if (!text.isString())
        return f.fail("text", "is not a text");
    const std::optional<QByteArray> bytes = bytesFromHex(hex.toString().toLatin1());
    if (!bytes)
        return f.fail("hex", "is not pairs of hex digits");
    const QString printable = text.toString();
    const std::optional<QByteArray> again = bytesFromPrintable(printable.toLatin1());
    // A line whose text was edited without its hex, or the other way round, is rejected here.
    if (!again || printable.size() != printable.toLatin1().size() || *again != *bytes)
        return f.fail("text", "does not give the bytes of \"hex\"");
    e->bytes = *bytes;
    return true;
}

} // namespace

Result parseJsonLine(QByteArrayView line, SessionEntry *entry)
{
    // Strips LF, then CR, so both LF and CR LF endings parse.
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(line.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError)
        return Result::failure(QStringLiteral("Not JSON: %1 at %2").arg(error.errorString()).arg(error.offset));
    if (!doc.isObject())
        return Result::failure(QStringLiteral("Not a JSON object"));
    const QJsonObject o = doc.object();
    Fields f(o);
    SessionEntry e;

    QString t, kind;
    // The limit 2^52 keeps every accepted n exact as a double. The chain stops at the first
    // failing field, leaving its message in f.
    bool ok = f.integer("n", 1, qint64(1) << 52, &e.n) && f.string("t", &t) && f.fixed("s", 1e6, &e.us)
              && f.string("kind", &kind);
    if (ok && !parseWallTime(t.toLatin1(), &e.wallUs, &e.utcOffsetS))
        ok = f.fail("t", "is not a time like 2025-03-14T09:26:53.589793+01:00");
    std::optional<SessionEntry::Kind> k;
    if (ok && !(k = kindFromName(kind.toLatin1())))
        ok = f.fail("kind", "is not a kind of entry");
    if (!ok)
        return Result::failure(f.error());
    // k is set whenever ok is still true here, since a failed lookup sets ok to false.
    e.kind = *k;

    // Scratch for fields read as qint64 and stored in an int.
    qint64 number = 0;
    switch (e.kind) {
    case SessionEntry::Kind::Tx: {
        QString source;
        if (!f.string("source", &source))
            break;
        const std::optional<SendSource> s = sourceFromName(source.toLatin1());
        if (!s) {
            f.fail("source", "is not a source of sent bytes");
            break;
        }
        e.cause.source = *s;
        if (*s == SendSource::Press || *s == SendSource::Release) {
            if (!f.integer("slot", 1, 10, &number) || !f.latin1("name", &e.cause.name))
                break;
            e.cause.slot = int(number);
        } else if (*s == SendSource::File) {
            if (!f.string("file", &e.cause.file) || !f.integer("offset", 0, qint64(1) << 52, &e.cause.offset))
                break;
        } else if (*s == SendSource::Script) {
            if (!f.string("file", &e.cause.file) || !f.integer("line", 1, std::numeric_limits<int>::max(), &number))
                break;
            e.cause.line = int(number);
        } else if (*s == SendSource::Transfer) {
            if (!f.string("protocol", &e.cause.protocol))
                break;
        }
        ok = parseBytes(f, o, &e);
        break;
    }
    case SessionEntry::Kind::Rx:
        // reply_to is optional; when present it must be at least 1, since 0 means none.
        if (f.has("reply_to") && !f.integer("reply_to", 1, qint64(1) << 52, &e.replyTo))
            break;
        ok = parseBytes(f, o, &e);
        break;
    case SessionEntry::Kind::Event:
        if (!f.integer("code", 0, 65535, &number) || !f.boolean("error", &e.error) || !f.string("text", &e.text))
            break;
        e.code = int(number);
        ok = true;
        break;
    case SessionEntry::Kind::Port:
        if (!f.string("change", &e.change) || !f.boolean("open", &e.port.open) || !f.string("port", &e.port.port)
            || !f.string("settings", &e.port.settings) || !f.integer("handshaking", 0, 3, &number)
            || !f.boolean("dtr", &e.port.dtr) || !f.boolean("rts", &e.port.rts) || !f.boolean("break", &e.port.breakOn))
            break;
        e.port.handshaking = int(number);
        if (f.has("text") && !f.string("text", &e.text))
            break;
        ok = true;
        break;
    case SessionEntry::Kind::Command: {
        QString step;
        if (!f.string("step", &step))
            break;
        const std::optional<CommandStep::Step> s = stepFromName(step.toLatin1());
        if (!s) {
            f.fail("step", "is not a step of a command");
            break;
        }
        e.step = *s;
        if (!parseCommand(f, &e))
            break;
        // A pause may last from 0 to one hour, given in ms.
        if (e.step == CommandStep::Step::Pause && !f.integer("ms", 0, 3600 * 1000, &e.pauseMs))
            break;
        if (e.step == CommandStep::Step::Abandoned && !f.string("text", &e.text))
            break;
        ok = true;
        break;
    }
    case SessionEntry::Kind::Transfer: {
        QString step;
        if (!f.string("step", &step))
            break;
        const std::optional<TransferStep::Step> s = transferStepFromName(step.toLatin1());
        if (!s) {
            f.fail("step", "is not a step of a transfer");
            break;
        }
        e.transferStep = *s;
        // The line does not store a source for transfers, so it is set here to match the entries
        // the recorder makes.
        e.cause.source = SendSource::Transfer;
        if (!f.string("protocol", &e.cause.protocol) || !f.string("file", &e.cause.file))
            break;
        if (f.has("text") && !f.string("text", &e.text))
            break;
        ok = true;
        break;
    }
    case SessionEntry::Kind::Reply:
        if (!f.integer("of", 1, qint64(1) << 52, &e.of) || !f.fixed("reply_first_ms", 1e3, &e.replyFirstUs, true)
            || !f.fixed("reply_end_ms", 1e3, &e.replyEndUs, true))
            break;
        // A Reply line always carries known times, though either may be -1 when no reply came.
        e.replyKnown = true;
        ok = true;
        break;
    }
    // Cases stop with a bare break after a failed getter without clearing ok, so a recorded error
    // also means failure; the first recorded message is returned when there is one.
    if (!ok || !f.error().isEmpty())
        return Result::failure(f.error().isEmpty() ? QStringLiteral("Incomplete entry") : f.error());
    *entry = e;
    return Result::success();
}
