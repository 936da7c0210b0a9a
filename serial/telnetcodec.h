#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <functional>

// The telnet byte stream (RFC 854/855): data with the commands a peer puts
// between it. 0xFF (IAC) starts a command; a data byte 0xFF goes as IAC IAC,
// also inside a subnegotiation. A peer that has not agreed to send binary
// sends a bare CR as CR NUL.
namespace Telnet {
constexpr quint8 SE = 240;
constexpr quint8 SB = 250;
constexpr quint8 WILL = 251;
constexpr quint8 WONT = 252;
constexpr quint8 DO = 253;
constexpr quint8 DONT = 254;
constexpr quint8 IAC = 255;

constexpr quint8 BINARY = 0;
constexpr quint8 ECHO = 1;
constexpr quint8 SGA = 3;
constexpr quint8 COM_PORT_OPTION = 44;

// Data as it goes on the wire: 0xFF doubled; while the peer does not take
// binary, each CR goes as CR NUL, which the peer reads back as CR.
QByteArray encodeData(QByteArrayView data, bool binary);
// Of encodeData(data, binary), the first wireBytes have gone: how many bytes
// of data they carry, the last perhaps in part. *rest gets what is left of
// that last byte's encoding (its second byte), empty when none was cut.
qsizetype dataBytesIn(QByteArrayView data, bool binary, qsizetype wireBytes, QByteArray *rest);
// IAC verb option.
QByteArray negotiation(quint8 verb, quint8 option);
// IAC SB option payload IAC SE, with 0xFF in the payload doubled.
QByteArray subnegotiation(quint8 option, QByteArrayView payload);
} // namespace Telnet

// Splits a telnet stream into data and commands. Bytes may arrive in any
// pieces: a command cut between two feeds is completed by the next.
class TelnetDecoder
{
public:
    struct Command {
        quint8 verb = 0;      // WILL, WONT, DO, DONT, SB, or a one-byte command (NOP, GA, ...)
        quint8 option = 0;    // the option of a negotiation or subnegotiation
        QByteArray payload;   // SB: the bytes between the option and IAC SE, 0xFF undoubled
        bool operator==(const Command &) const = default;
    };

    // A subnegotiation keeps at most this many payload bytes; the rest of a
    // longer one is dropped, so a peer cannot make it grow without end.
    static constexpr int maxPayload = 1024;

    // While the peer does not send binary, its CR NUL stands for a bare CR.
    // May change inside onCommand, and then holds from the next byte on.
    void setPeerBinary(bool on) { m_peerBinary = on; }

    // Appends the data in bytes to *data and hands each command over as it
    // completes, so that what a command changes applies to the bytes after
    // it, however the stream was cut.
    void feed(QByteArrayView bytes, QByteArray *data, const std::function<void(const Command &)> &onCommand);
    // The same, collecting the commands in order.
    void feed(QByteArrayView bytes, QByteArray *data, QList<Command> *commands);

private:
    enum class State { Data, Iac, Option, SbOption, SbData, SbIac };

    void command(quint8 byte, const std::function<void(const Command &)> &onCommand);

    State m_state = State::Data;
    quint8 m_verb = 0;
    Command m_sb;
    bool m_peerBinary = false;
    bool m_afterCr = false;
};
