/*
 * Converts between LineSettings and its "speed,parity,data,stop" text. parse() checks the four
 * comma-separated fields in order and returns at the first one that fails, through refuse(). Stop
 * bits are held as half-bits so that 1.5 stays an integer.
 */
#include "serial/linesettings.h"

#include "base/quotedtext.h"

#include <QStringList>

namespace {

std::optional<LineSettings> refuse(QString *error, const QString &text, const QString &why)
{
    if (error)
        *error = QStringLiteral("Invalid port settings %1: %2. Expected speed,parity,data,stop, for example 9600,N,8,1.").arg(quotedText(text), why);
    return std::nullopt;
}

} // namespace

std::optional<LineSettings> LineSettings::parse(const QString &text, QString *error)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // split keeps empty fields, so "9600,N,8,1," has five fields and is refused.
    if (fields.size() != 4)
        return refuse(error, text, QStringLiteral("it needs four fields separated by commas"));

    LineSettings s;
    const QString &speed = fields[0];
    bool ok = !speed.isEmpty();
    // Only digits are allowed: a sign, a space or a decimal point is refused before toLongLong,
    // which still fails on a number too long for it.
    for (QChar c : speed)
        ok = ok && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const qlonglong value = ok ? speed.toLongLong(&ok) : 0;
    // The upper bound keeps the value within the range of an int.
    if (!ok || value <= 0 || value > 100000000)
        return refuse(error, text, QStringLiteral("the speed must be a whole number of bits per second"));
    s.m_speed = int(value);

    const QString parity = fields[1].toLower();
    if (parity.size() != 1 || !QStringLiteral("neoms").contains(parity))
        return refuse(error, text, QStringLiteral("the parity must be one of the letters E, O, N, M or S"));
    s.m_parity = parity.at(0).toLatin1();

    const QString &data = fields[2];
    if (data.size() != 1 || data.at(0) < QLatin1Char('5') || data.at(0) > QLatin1Char('8'))
        return refuse(error, text, QStringLiteral("the data bits must be 5, 6, 7 or 8"));
    s.m_dataBits = data.at(0).digitValue();

    const QString &stop = fields[3];
    if (stop == QLatin1String("1"))
        s.m_stopHalfBits = 2;
    else if (stop == QLatin1String("1.5"))
        s.m_stopHalfBits = 3;
    else if (stop == QLatin1String("2"))
        s.m_stopHalfBits = 4;
    else
        return refuse(error, text, QStringLiteral("the stop bits must be 1, 1.5 or 2"));
    return s;
}

QString LineSettings::text() const
{
    // Indexed by stop half-bits. parse() and the default set only 2, 3 or 4, so the first two
    // entries are not reached.
    static const char *const stops[] = {"", "", "1", "1.5", "2"};
    return QStringLiteral("%1,%2,%3,%4")
        .arg(m_speed)
        .arg(QLatin1Char(m_parity))
        .arg(m_dataBits)
        .arg(QLatin1String(stops[m_stopHalfBits]));
}

double LineSettings::bitsPerByte() const
{
    // For 9600,e,7,1.5 this gives 1 + 7 + 1 + 3/2.0 = 10.5 bit times; for 9600,n,8,1 it gives 10.
    return 1 + m_dataBits + (m_parity == 'n' ? 0 : 1) + m_stopHalfBits / 2.0;
}
