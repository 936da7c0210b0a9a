#pragma once

#include "base/result.h"

#include <QString>
#include <optional>

// The line framing of a port: "speed,parity,data,stop", for example
// "19200,e,7,1.5". Parsed with either case of parity letter; written back
// with it in lower case.
class LineSettings
{
public:
    // Parses a settings text; nothing, with the reason in *error, when the
    // text is not one.
    static std::optional<LineSettings> parse(const QString &text, QString *error = nullptr);

    QString text() const;

    int speed() const { return m_speed; }
    // 'n', 'e', 'o', 'm' or 's'.
    char parity() const { return m_parity; }
    int dataBits() const { return m_dataBits; }
    // 2 means one stop bit, 3 one and a half, 4 two.
    int stopHalfBits() const { return m_stopHalfBits; }

    // Bit times one byte takes on the line: start, data, parity and stop.
    double bitsPerByte() const;

    bool operator==(const LineSettings &) const = default;

private:
    int m_speed = 9600;
    char m_parity = 'n';
    int m_dataBits = 8;
    int m_stopHalfBits = 2;
};
