#pragma once

#include "plot/plotreader.h"

#include <QStringList>

// Numbers separated by spaces, tabs, commas or semicolons, one series per
// column ("Column 1", "Column 2", ...). Runs of spaces and tabs are one
// separator; a comma or semicolon is one on its own, so "1,,3" leaves the
// second column empty. A field that is no number leaves its column empty. With
// the decimal comma the comma is no separator but the decimal point.
class SeparatedReader : public PlotReader
{
public:
    explicit SeparatedReader(bool decimalComma) : m_decimalComma(decimalComma) {}

    Outcome read(QByteArrayView line, PlotValues &out) override;

    static QString columnName(int column);

private:
    bool m_decimalComma;
};
