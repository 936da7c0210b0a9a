#pragma once

#include "plot/plotreader.h"

#include <QRegularExpression>
#include <QStringList>

// A regular expression whose capture groups give the values of a line (its
// first match), each group a series: a named group under its name, the others
// as "Group 2" by their number. A pattern without groups gives its whole match
// as "Match". A group that took part in no match, or holds no number, gives
// no value. The line is read as UTF-8.
class RegexReader : public PlotReader
{
public:
    // An empty text when the pattern is valid, else why not.
    static QString check(const QString &pattern);

    RegexReader(const QString &pattern, bool decimalComma);

    Outcome read(QByteArrayView line, PlotValues &out) override;

private:
    QRegularExpression m_re;
    QStringList m_names;   // of each group from 1, or of the match itself
    bool m_decimalComma;
};
