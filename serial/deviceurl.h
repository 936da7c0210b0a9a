#pragma once

#include <QString>
#include <optional>

// The address of a remote serial port, as the port map holds it:
//   rfc2217://host:port  a port served with remote control of the line
//                        (telnet COM-PORT-OPTION), as ser2net serves it
//   socket://host:port   a plain TCP connection that carries data only
// The host is a name, an IPv4 address, or an IPv6 address in brackets
// ("rfc2217://[::1]:2217"); the port is 1 to 65535. The scheme may be
// written in any case; nothing may follow the port number.
class DeviceUrl
{
public:
    enum class Kind { Rfc2217, Socket };

    // The address, or nothing with a short reason in *error (for example
    // "the port number is missing").
    static std::optional<DeviceUrl> parse(const QString &text, QString *error = nullptr);

    // True for text that names a device by address ("something://...")
    // rather than by path; loop:// is one too.
    static bool looksLikeUrl(const QString &text);

    Kind kind() const { return m_kind; }
    // The host as written, without brackets: "127.0.0.1", "::1", "lab-pi".
    const QString &host() const { return m_host; }
    quint16 port() const { return m_port; }

    // "rfc2217://127.0.0.1:2217", "socket://[::1]:4000".
    QString text() const;
    // "127.0.0.1:2217", "[::1]:4000".
    QString hostAndPort() const;

    // The forms a remote address may take, for messages.
    static QString forms();

private:
    Kind m_kind = Kind::Rfc2217;
    QString m_host;
    quint16 m_port = 0;
};
