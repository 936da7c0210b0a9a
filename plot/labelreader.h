#pragma once

#include "plot/plotreader.h"

// "label:value" and "label=value" pairs, one series per label in the order
// the labels first appear ("t:21.5 h:40.2", "temp = 21.5; hum = 40"). The
// value may stand after spaces ("Temp: 21.5") and carry a unit ("V=3.3V");
// a pair whose value is no number is passed over.
class LabelReader : public PlotReader
{
public:
    // Longer labels are cut to this many characters.
    static constexpr qsizetype maxLabel = 64;

    explicit LabelReader(bool decimalComma) : m_decimalComma(decimalComma) {}

    Outcome read(QByteArrayView line, PlotValues &out) override;

private:
    void pair(QByteArrayView label, QByteArrayView value, PlotValues &out) const;

    bool m_decimalComma;
};
