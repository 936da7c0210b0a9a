#pragma once

#include <QByteArrayView>

// One field of a line read as a number: an optional sign, digits with an
// optional decimal point and exponent ("-1.5e-3", ".5", "7."), optionally
// followed by a unit without digits ("21.5C", "40%", "3.3 V" is two fields).
// "nan" and "inf" (any case, with a sign) are numbers without a value: they
// hold their column but give an empty cell, as does a number too large for a
// double. With the decimal comma a comma is the decimal point; a point still
// is one.
struct PlotNumber
{
    enum class Kind { None, Value, NoValue };
    Kind kind = Kind::None;
    double value = 0;

    bool isNumber() const { return kind != Kind::None; }
};

PlotNumber parsePlotNumber(QByteArrayView field, bool decimalComma);
