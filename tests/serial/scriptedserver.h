#pragma once

#include "serial/rfc2217session.h"
#include "serial/telnetcodec.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

// A remote-port server played by the test, for what ser2net serving a pty
// cannot do: modem and line notifications, flow-control pauses, refused and
// changed values. It takes one connection, opens with ser2net's own
// negotiation, answers each port command as the test's script says (by
// default by confirming the value asked for) and records what came.
class ScriptedServer : public QObject
{
public:
    // What the server answers to a command (its code and value as the client
    // sent them): the bytes to send back, or nothing for no answer.
    using Answer = std::function<std::optional<QByteArray>(const QByteArray &command)>;

    explicit ScriptedServer(bool offerPortControl = true, const QHostAddress &address = QHostAddress::LocalHost)
    {
        m_server.listen(address, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this, offerPortControl] {
            client = m_server.nextPendingConnection();
            if (!client)
                return;
            // Each answer goes at once: the port's waits may run on a test
            // clock that does not wait for a delayed acknowledgement.
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            // ser2net 4.3's opening: WILL SGA, DO SGA, WILL ECHO, DONT ECHO,
            // DO BINARY, WILL BINARY, then DO or DONT COM-PORT-OPTION.
            client->write(QByteArray::fromHex(offerPortControl ? "fffb03fffd03fffb01fffe01fffd00fffb00fffd2c"
                                                               : "fffb03fffd03fffb01fffe01fffd00fffb00fffe2c"));
            connect(client, &QTcpSocket::readyRead, this, &ScriptedServer::take);
        });
        m_decoder.setPeerBinary(true);
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const char *scheme = "rfc2217") const
    {
        const QHostAddress a = m_server.serverAddress();
        const QString host = a.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(a.toString()) : a.toString();
        return QStringLiteral("%1://%2:%3").arg(QLatin1String(scheme), host).arg(m_server.serverPort());
    }

    // The default answer: the client's code plus 100, with the value asked for.
    static std::optional<QByteArray> confirm(const QByteArray &command)
    {
        const quint8 code = quint8(command.at(0));
        if (code == Rfc2217Session::Signature || code > Rfc2217Session::PurgeData)
            return std::nullopt;
        return Rfc2217Session::command(quint8(code + 100), QByteArrayView(command).sliced(1));
    }

    void send(const QByteArray &wire)
    {
        client->write(wire);
        client->flush();
    }

    // Port commands received with the given code, each as code and value.
    QList<QByteArray> commandsWith(quint8 code) const
    {
        QList<QByteArray> out;
        for (const QByteArray &c : commands) {
            if (quint8(c.at(0)) == code)
                out.append(c);
        }
        return out;
    }

    QTcpSocket *client = nullptr;
    Answer answer = &ScriptedServer::confirm;
    QByteArray data;                 // port data received
    QList<QByteArray> commands;      // port commands received, in order

private:
    void take()
    {
        QList<TelnetDecoder::Command> got;
        m_decoder.feed(client->readAll(), &data, &got);
        for (const TelnetDecoder::Command &c : got) {
            if (c.verb != Telnet::SB || c.option != Telnet::COM_PORT_OPTION || c.payload.isEmpty())
                continue;
            commands.append(c.payload);
            if (const std::optional<QByteArray> reply = answer(c.payload))
                send(*reply);
        }
    }

    QTcpServer m_server;
    TelnetDecoder m_decoder;
};
