#include "display/ansireader.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned char esc = 0x1B;
constexpr unsigned char bel = 0x07;

bool isIntermediate(unsigned char b)
{
    return b >= 0x20 && b <= 0x2F;
}

bool isParameter(unsigned char b)
{
    return b >= 0x30 && b <= 0x3F;
}

bool isFinal(unsigned char b)
{
    return b >= 0x40 && b <= 0x7E;
}

// The parameters of an SGR: each value with whether it is a sub-parameter
// (after ':') of the one before; an omitted value reads -1.
struct SgrParameters
{
    static constexpr int max = 64;
    int value[max];
    bool sub[max];
    int count = 0;

    // The parameter text between "ESC [" and "m"; false when it holds
    // anything but digits, ';' and ':' (a private sequence).
    bool parse(QByteArrayView text)
    {
        int current = -1;
        bool currentSub = false;
        for (const char c : text) {
            if (c >= '0' && c <= '9') {
                current = current < 0 ? c - '0' : qMin(current * 10 + (c - '0'), 99999);
            } else if (c == ';' || c == ':') {
                add(current, currentSub);
                current = -1;
                currentSub = c == ':';
            } else {
                return false;
            }
        }
        add(current, currentSub);
        return true;
    }

    void add(int v, bool isSub)
    {
        if (count < max) {
            value[count] = v;
            sub[count] = isSub;
            ++count;
        }
    }

    int at(int i) const { return i < count && value[i] > 0 ? value[i] : 0; }
    // How many sub-parameters follow the parameter at i.
    int subsAfter(int i) const
    {
        int n = 0;
        while (i + 1 + n < count && sub[i + 1 + n])
            ++n;
        return n;
    }
};

bool isComponent(int v)
{
    return v >= 0 && v <= 255;
}

// An extended colour (38, 48, 58) starting at parameter i. Returns the
// parameters it takes after i; *colour is set when the colour is valid.
int extendedColour(const SgrParameters &p, int i, TextColour *colour, bool *valid)
{
    *valid = false;
    const int subs = p.subsAfter(i);
    if (subs > 0) {
        // 38:5:n, 38:2::r:g:b (with the colour space) or 38:2:r:g:b.
        const int kind = p.at(i + 1);
        if (kind == 5 && subs >= 2 && isComponent(p.at(i + 2))) {
            *colour = TextColour::palette(p.at(i + 2));
            *valid = true;
        } else if (kind == 2 && subs >= 4) {
            const int first = subs >= 5 ? i + 3 : i + 2;
            if (isComponent(p.at(first)) && isComponent(p.at(first + 1)) && isComponent(p.at(first + 2))) {
                *colour = TextColour::rgb(p.at(first), p.at(first + 1), p.at(first + 2));
                *valid = true;
            }
        }
        return subs;
    }
    // 38;5;n and 38;2;r;g;b.
    const int kind = p.at(i + 1);
    if (kind == 5) {
        if (i + 2 < p.count && isComponent(p.at(i + 2))) {
            *colour = TextColour::palette(p.at(i + 2));
            *valid = true;
        }
        return qMin(2, p.count - i - 1);
    }
    if (kind == 2) {
        if (i + 4 < p.count && isComponent(p.at(i + 2)) && isComponent(p.at(i + 3)) && isComponent(p.at(i + 4))) {
            *colour = TextColour::rgb(p.at(i + 2), p.at(i + 3), p.at(i + 4));
            *valid = true;
        }
        return qMin(4, p.count - i - 1);
    }
    return qMin(1, p.count - i - 1);
}

} // namespace

// Where a read writes what it shows: straight into room made for it at the
// end of the text (what shows is never more than what came), each stretch's
// style kept as it goes.
class AnsiReader::Writer
{
public:
    Writer(StyledText &shown, qsizetype most) : m_shown(shown), m_start(shown.text.size())
    {
        shown.text.resize(m_start + most);
        m_out = shown.text.data() + m_start;
    }
    ~Writer() { m_shown.text.resize(m_start + m_length); }

    void put(const char *bytes, qsizetype n, const TextStyle &style)
    {
        if (n <= 0)
            return;
        std::memcpy(m_out + m_length, bytes, size_t(n));
        QList<StyleRun> &runs = m_shown.runs;
        const qsizetype at = m_start + m_length;
        if (!runs.isEmpty() && runs.last().style == style && runs.last().offset + runs.last().length == at)
            runs.last().length += n;
        else
            runs.append({at, n, style});
        m_length += n;
    }

private:
    StyledText &m_shown;
    const qsizetype m_start;
    char *m_out;
    qsizetype m_length = 0;
};

StyledText AnsiReader::read(QByteArrayView bytes)
{
    StyledText shown;
    read(bytes, shown);
    return shown;
}

void AnsiReader::read(QByteArrayView bytes, StyledText &shown)
{
    Writer out(shown, bytes.size() + m_pending.size());
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        const char *run = p;
        switch (m_state) {
        case State::Ground: {
            // Text runs up to the next ESC in one piece.
            const void *found = std::memchr(p, esc, size_t(end - p));
            const char *stop = found ? static_cast<const char *>(found) : end;
            out.put(p, stop - p, m_style);
            if (stop == end)
                return;
            // Most sequences are a whole CSI within one read: read it in
            // place, as the steps below would.
            if (end - stop >= 3 && stop[1] == '[') {
                const char *q = stop + 2;
                while (q < end && isParameter(static_cast<unsigned char>(*q)))
                    ++q;
                if (q < end && isFinal(static_cast<unsigned char>(*q)) && q - stop <= maxSequence) {
                    if (*q == 'm')
                        applySgr(QByteArrayView(stop + 2, q - stop - 2));
                    p = q + 1;
                    continue;
                }
            }
            begin(State::Escape, esc);
            p = stop + 1;
            continue;
        }
        case State::Csi:
            while (run < end && isParameter(static_cast<unsigned char>(*run)))
                ++run;
            break;
        case State::String:
            while (run < end && *run != esc && !(*run == bel && m_osc))
                ++run;
            break;
        default:
            break;
        }
        if (run > p) {
            // The parameters of a CSI, the body of a string: taken whole, up
            // to the most a sequence may hold.
            const qsizetype take = std::min<qsizetype>(run - p, maxSequence + 1 - m_pending.size());
            m_pending.append(p, take);
            p += take;
            if (m_pending.size() > maxSequence)
                showPending(out);
            continue;
        }
        if (step(static_cast<unsigned char>(*p), out))
            ++p;
        // A byte that did not go on with the sequence is read again from
        // the ground state (an ESC starts the next sequence).
    }
}

void AnsiReader::begin(State state, unsigned char byte)
{
    if (state == State::Escape)
        m_pending.clear();
    m_pending.append(char(byte));
    m_state = state;
}

void AnsiReader::drop()
{
    m_pending.clear();
    m_state = State::Ground;
}

void AnsiReader::showPending(Writer &out)
{
    out.put(m_pending.constData(), m_pending.size(), m_style);
    drop();
}

bool AnsiReader::step(unsigned char b, Writer &out)
{
    switch (m_state) {
    case State::Ground:
        return false;
    case State::Escape:
        if (b == '[') {
            begin(State::Csi, b);
        } else if (b == ']' || b == 'P' || b == 'X' || b == '^' || b == '_') {
            m_osc = b == ']';
            begin(State::String, b);
        } else if (isIntermediate(b)) {
            begin(State::EscIntermediate, b);
        } else if (b >= 0x30 && b <= 0x7E) {
            drop();
        } else {
            showPending(out);
            return false;
        }
        return true;
    case State::EscIntermediate:
        if (isIntermediate(b)) {
            m_pending.append(char(b));
        } else if (b >= 0x30 && b <= 0x7E) {
            drop();
        } else {
            showPending(out);
            return false;
        }
        break;
    case State::Csi:
    case State::CsiIntermediate:
    case State::CsiIgnore:
        if (isFinal(b)) {
            if (b == 'm' && m_state == State::Csi)
                applySgr(m_pending.view().sliced(2));
            drop();
            return true;
        }
        if (isIntermediate(b)) {
            if (m_state == State::Csi)
                m_state = State::CsiIntermediate;
        } else if (isParameter(b)) {
            // A parameter after an intermediate byte makes the sequence one
            // that means nothing; it still runs to its final byte.
            if (m_state == State::CsiIntermediate)
                m_state = State::CsiIgnore;
        } else {
            showPending(out);
            return false;
        }
        m_pending.append(char(b));
        break;
    case State::String:
        if (b == esc) {
            m_state = State::StringEsc;
        } else if (b == bel && m_osc) {
            drop();
            return true;
        }
        m_pending.append(char(b));
        break;
    case State::StringEsc:
        if (b == '\\') {
            drop();
            return true;
        }
        // Not ST: the string is broken off, and its ESC begins the next
        // sequence.
        m_pending.chop(1);
        showPending(out);
        begin(State::Escape, esc);
        return false;
    }
    if (m_pending.size() > maxSequence) {
        // Not a sequence after all: its bytes show, the byte just read with
        // them, except an ESC that may yet begin one.
        const bool escLast = m_state == State::StringEsc;
        if (escLast)
            m_pending.chop(1);
        showPending(out);
        if (escLast)
            begin(State::Escape, esc);
    }
    return true;
}

void AnsiReader::Pending::append(const char *data, qsizetype n)
{
    std::memcpy(bytes + length, data, size_t(n));
    length += n;
}

void AnsiReader::applySgr(QByteArrayView parameters)
{
    SgrParameters p;
    if (!p.parse(parameters))
        return;
    TextStyle s = m_style;
    for (int i = 0; i < p.count; ++i) {
        if (p.sub[i])
            continue;
        const int v = p.at(i);
        TextColour colour;
        bool valid = false;
        switch (v) {
        case 0: s = TextStyle(); break;
        case 1: s.bold = true; break;
        case 22: s.bold = false; break;
        case 4: s.underline = p.subsAfter(i) == 0 || p.at(i + 1) != 0; break;
        case 24: s.underline = false; break;
        case 39: s.foreground = TextColour(); break;
        case 49: s.background = TextColour(); break;
        case 38:
        case 48:
        case 58:
            i += extendedColour(p, i, &colour, &valid);
            if (valid && v == 38)
                s.foreground = colour;
            else if (valid && v == 48)
                s.background = colour;
            break;
        default:
            if (v >= 30 && v <= 37)
                s.foreground = TextColour::palette(v - 30);
            else if (v >= 40 && v <= 47)
                s.background = TextColour::palette(v - 40);
            else if (v >= 90 && v <= 97)
                s.foreground = TextColour::palette(v - 90 + 8);
            else if (v >= 100 && v <= 107)
                s.background = TextColour::palette(v - 100 + 8);
            break;
        }
    }
    m_style = s;
}

void AnsiReader::finish(StyledText &shown)
{
    Writer out(shown, m_pending.size());
    if (m_state == State::Escape)
        showPending(out);
    else
        drop();
}

QByteArray AnsiReader::takePending()
{
    const QByteArray bytes = m_pending.view().toByteArray();
    drop();
    return bytes;
}

void AnsiReader::reset()
{
    drop();
    m_style = TextStyle();
}
