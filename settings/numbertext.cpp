/*
 * Converts texts to numbers in two steps: leadingNumber or textToInteger yields a double, and
 * toInteger rounds it and checks the range. Rounding and the range message are therefore decided
 * in one place.
 */
#include "settings/numbertext.h"

#include "base/quotedtext.h"

#include <cmath>

double NumberText::leadingNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    auto digits = [&] {
        const qsizetype from = i;
        // Only ASCII digits count, so any other Unicode digit ends the number.
        while (i < n && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
        return i - from;
    };
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        ++i;
    qsizetype mantissa = digits();
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        mantissa += digits();
    }
    // A sign or point with no digits, as in "-." or "abc", is not a number and gives 0.
    if (mantissa == 0)
        return 0;
    qsizetype end = i;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            ++i;
        // An exponent without digits is left out of the span, so "3e" and "3e+" read as 3.
        if (digits() > 0)
            end = i;
    }
    bool ok = false;
    // Only the scanned span is converted, so trailing text as in "12abc" does not make the
    // conversion fail.
    const double v = text.mid(start, end - start).toDouble(&ok);
    // Overlong exponents overflow to infinity, which the range check rejects.
    if (!ok && std::isinf(v))
        return v;
    return ok ? v : 0;
}

Result NumberText::toInteger(double value, qint64 min, qint64 max, qint64 *out)
{
    // nearbyint rounds in the default mode, to nearest with halves to even.
    const double r = std::nearbyint(value);
    // The negated test also rejects NaN, since every comparison with NaN is false.
    if (!(r >= double(min) && r <= double(max)))
        return Result::failure(QStringLiteral("%1 is out of range (%2 to %3)")
                                   .arg(QString::number(value, 'g', 17)).arg(min).arg(max));
    *out = qint64(r);
    return Result::success();
}

Result NumberText::textToInteger(const QString &text, qint64 min, qint64 max, qint64 *out)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // NaN is refused here so that the message says "not a number" rather than out of range.
    if (!ok || std::isnan(v))
        return Result::failure(QStringLiteral("%1 is not a number").arg(quotedText(text)));
    return toInteger(v, min, max, out);
}

std::optional<bool> NumberText::textToBool(const QString &text)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

QString NumberText::entryText(int value)
{
    return value >= 0 ? QLatin1Char(' ') + QString::number(value) : QString::number(value);
}
