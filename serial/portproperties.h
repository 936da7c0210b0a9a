/*
 * Holds the values a port keeps while it is closed. The four plain bools are public fields that
 * take any value without a check. Every other value sits behind a getter and a setter that returns
 * a Result, so a refused value never reaches its field. The private initializers are what a newly
 * constructed object reports until a setter succeeds.
 */
#pragma once

#include "base/result.h"
#include "serial/linesettings.h"

#include <QString>

// The property values of a port, kept while it is closed and applied when it
// opens. Each setter checks its value and changes nothing when it is refused.
class PortProperties
{
public:
    int commPort() const { return m_commPort; }
    Result setCommPort(int number);

    const LineSettings &line() const { return m_line; }
    Result setSettings(const QString &text);

    int handshaking() const { return m_handshaking; }
    Result setHandshaking(int value);

    // Any true or false is valid for these flags, so they need no setter and no Result.
    bool dtr = false;
    bool rts = false;
    bool breakOn = false;
    bool nullDiscard = false;

    const QString &parityReplace() const { return m_parityReplace; }
    Result setParityReplace(const QString &text);

    int inputLen() const { return m_inputLen; }
    Result setInputLen(int value);
    int rThreshold() const { return m_rThreshold; }
    Result setRThreshold(int value);
    int sThreshold() const { return m_sThreshold; }
    Result setSThreshold(int value);
    int inputMode() const { return m_inputMode; }
    Result setInputMode(int value);
    int inBufferSize() const { return m_inBufferSize; }
    Result setInBufferSize(int value);
    int outBufferSize() const { return m_outBufferSize; }
    Result setOutBufferSize(int value);

private:
    int m_commPort = 1;
    LineSettings m_line;
    int m_handshaking = 0;
    // The default replacement is "?". setParityReplace can change it to another single character
    // or to none.
    QString m_parityReplace = QStringLiteral("?");
    int m_inputLen = 0;
    int m_rThreshold = 1;
    int m_sThreshold = 0;
    int m_inputMode = 0;
    int m_inBufferSize = 1024;
    int m_outBufferSize = 512;
};
