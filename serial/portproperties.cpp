/*
 * Validating setters for the port properties. Each one checks its argument against a fixed range
 * or shape and stores it only when the check passes. Otherwise it returns a failure whose text
 * names the property, the refused value and what is allowed, and the field keeps its old value.
 */
#include "serial/portproperties.h"

#include "base/quotedtext.h"

namespace {

// Stores value in field when it lies in [low, high].
Result setInRange(int &field, int value, int low, int high, const char *name)
{
    // Both bounds are inclusive. For InputMode, 0 and 1 pass, while 2 fails with "it must be from
    // 0 to 1".
    if (value < low || value > high)
        return Result::failure(QStringLiteral("Invalid %1 value %2: it must be from %3 to %4.")
                                   .arg(QLatin1String(name)).arg(value).arg(low).arg(high));
    field = value;
    return Result::success();
}

} // namespace

Result PortProperties::setCommPort(int number)
{
    if (number < 1 || number > 16)
        return Result::failure(QStringLiteral("Invalid port number %1: ports are numbered 1 to 16.").arg(number));
    m_commPort = number;
    return Result::success();
}

Result PortProperties::setSettings(const QString &text)
{
    QString error;
    // parse gives nothing on bad text and fills error. m_line is replaced only when parsing
    // succeeds, so a bad text leaves the old line settings in force.
    const auto line = LineSettings::parse(text, &error);
    if (!line)
        return Result::failure(error);
    m_line = *line;
    return Result::success();
}

Result PortProperties::setHandshaking(int value)
{
    return setInRange(m_handshaking, value, 0, 3, "flow control");
}

Result PortProperties::setParityReplace(const QString &text)
{
    if (text.size() > 1)
        return Result::failure(QStringLiteral("Invalid parity replacement %1: it must be one character or none.").arg(quotedText(text)));
    m_parityReplace = text;
    return Result::success();
}

Result PortProperties::setInputLen(int value) { return setInRange(m_inputLen, value, 0, 32767, "InputLen"); }
Result PortProperties::setRThreshold(int value) { return setInRange(m_rThreshold, value, 0, 32767, "RThreshold"); }
Result PortProperties::setSThreshold(int value) { return setInRange(m_sThreshold, value, 0, 32767, "SThreshold"); }
Result PortProperties::setInputMode(int value) { return setInRange(m_inputMode, value, 0, 1, "InputMode"); }
// The two buffer sizes start at 1, while the other counts accept 0.
Result PortProperties::setInBufferSize(int value) { return setInRange(m_inBufferSize, value, 1, 32767, "input buffer size"); }
Result PortProperties::setOutBufferSize(int value) { return setInRange(m_outBufferSize, value, 1, 32767, "output buffer size"); }
