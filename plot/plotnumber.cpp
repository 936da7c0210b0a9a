#include "plot/plotnumber.h"

#include <charconv>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

bool equalsWord(QByteArrayView text, const char *word)
{
    qsizetype i = 0;
    for (; word[i]; ++i) {
        if (i >= text.size() || lower(text[i]) != word[i])
            return false;
    }
    return i == text.size();
}

// The length of the number at the start of text: digits, a decimal point,
// digits (at least one digit on either side), an exponent with at least one
// digit; 0 when there is none.
qsizetype numberLength(QByteArrayView text, char point)
{
    qsizetype i = 0;
    qsizetype digits = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i, ++digits;
    if (i < text.size() && text[i] == point) {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && isDigit(text[j])) {
            while (j < text.size() && isDigit(text[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

} // namespace

PlotNumber parsePlotNumber(QByteArrayView field, bool decimalComma)
{
    PlotNumber out;
    if (field.isEmpty())
        return out;
    qsizetype start = 0;
    bool negative = false;
    if (field[0] == '+' || field[0] == '-') {
        negative = field[0] == '-';
        start = 1;
    }
    const QByteArrayView body = field.sliced(start);
    if (equalsWord(body, "nan") || equalsWord(body, "inf") || equalsWord(body, "infinity")) {
        out.kind = PlotNumber::Kind::NoValue;
        return out;
    }
    // A comma read as the decimal point; the point is one too, but a
    // number has only one of them.
    char point = '.';
    if (decimalComma && body.indexOf(',') >= 0)
        point = ',';
    const qsizetype length = numberLength(body, point);
    if (length == 0)
        return out;
    // The unit after the number has no digits (and is no second point).
    for (qsizetype i = length; i < body.size(); ++i) {
        if (isDigit(body[i]) || body[i] == '.' || body[i] == ',')
            return out;
    }
    double value = 0;
    std::from_chars_result r;
    if (point == ',') {
        // Short enough for any number a double can hold exactly; longer
        // runs of digits are no number a device means.
        char copy[128];
        if (length > qsizetype(sizeof copy))
            return out;
        for (qsizetype i = 0; i < length; ++i)
            copy[i] = body[i] == ',' ? '.' : body[i];
        r = std::from_chars(copy, copy + length, value);
        if (r.ec == std::errc() && r.ptr != copy + length)
            return out;
    } else {
        r = std::from_chars(body.data(), body.data() + length, value);
        if (r.ec == std::errc() && r.ptr != body.data() + length)
            return out;
    }
    if (r.ec == std::errc::result_out_of_range) {
        // Too large (or too small) to hold: the column stays, its value
        // does not; a value too small for a double is 0.
        if (body.first(length).indexOf('-') >= 0) {
            out.kind = PlotNumber::Kind::Value;
            out.value = negative ? -0.0 : 0.0;
        } else {
            out.kind = PlotNumber::Kind::NoValue;
        }
        return out;
    }
    if (r.ec != std::errc())
        return out;
    out.kind = PlotNumber::Kind::Value;
    out.value = negative ? -value : value;
    return out;
}
