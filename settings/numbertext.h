#pragma once

#include "base/result.h"

#include <QString>
#include <optional>

// Turning the user's and the store's texts into the port's integer values.
class NumberText
{
public:
    // The number at the start of text: leading blanks skipped, then an
    // optional sign, digits, a decimal point with digits, an exponent. Text
    // that does not start with a number gives 0.
    static double leadingNumber(const QString &text);

    // Rounds to a whole number, a half going to the even neighbour, and
    // checks the range; a failure names the value and the range.
    static Result toInteger(double value, qint64 min, qint64 max, qint64 *out);

    // The whole text (blanks around it allowed) as a number, rounded as
    // toInteger() does; a failure when it is not a number or out of range.
    static Result textToInteger(const QString &text, qint64 min, qint64 max, qint64 *out);

    // "True" or "False" in any case, blanks around allowed; nothing otherwise.
    static std::optional<bool> textToBool(const QString &text);

    // The default text of a number entry: the value with a leading blank
    // when it is not negative (" 5", " 0", "-3").
    static QString entryText(int value);
};
