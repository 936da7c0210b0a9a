#pragma once

#include <QByteArrayView>

// The fields of a line, as the number and label readers see them: commas
// (unless they are decimal commas) and semicolons separate fields one by one,
// runs of spaces, tabs and other control characters separate them as one.
// A piece between two commas or semicolons that holds nothing is one empty
// field; fn(field) is called for each field in order.
template <typename Fn>
void forEachField(QByteArrayView line, bool decimalComma, Fn &&fn)
{
    const auto isHard = [decimalComma](char c) { return c == ';' || (c == ',' && !decimalComma); };
    const auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    qsizetype i = 0;
    const qsizetype n = line.size();
    for (;;) {
        qsizetype end = i;
        while (end < n && !isHard(line[end]))
            ++end;
        bool any = false;
        for (qsizetype j = i; j < end;) {
            while (j < end && isSpace(line[j]))
                ++j;
            if (j == end)
                break;
            qsizetype k = j;
            while (k < end && !isSpace(line[k]))
                ++k;
            fn(line.sliced(j, k - j));
            any = true;
            j = k;
        }
        if (!any)
            fn(QByteArrayView());
        if (end >= n)
            break;
        i = end + 1;
    }
}
