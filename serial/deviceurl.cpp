#include "serial/deviceurl.h"

#include <QHostAddress>
#include <QStringList>

namespace {

// Lets each step of parse end with a single return; error may be null, and then only the empty
// result shows the failure.
std::optional<DeviceUrl> refuse(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return std::nullopt;
}

// Empty text counts as no digits, so "10..1" fails isIpv4 on its empty field.
bool isAsciiDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// Four decimal fields 0..255, nothing shorter: "10.1" is not taken for
// 10.0.0.1 the way some resolvers would.
bool isIpv4(const QString &host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString &p : parts) {
        // A field may have at most three characters, so "0001" is refused even though its value
        // fits. "256" passes the length check but fails the range check.
        if (!isAsciiDigits(p) || p.size() > 3 || p.toInt() > 255)
            return false;
    }
    return true;
}

// A host name: dot-separated labels of letters, digits, hyphens and
// underscores, none empty or longer than 63, none starting or ending with
// a hyphen; 253 characters at most.
bool isHostName(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    for (const QString &label : host.split(QLatin1Char('.'))) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
            if (!ok)
                return false;
        }
    }
    return true;
}

bool allDigitsAndDots(const QString &host)
{
    for (QChar c : host) {
        if (c != QLatin1Char('.') && (c < QLatin1Char('0') || c > QLatin1Char('9')))
            return false;
    }
    return true;
}

} // namespace

bool DeviceUrl::looksLikeUrl(const QString &text)
{
    // Any text containing "://" counts as a URL, even with an unknown scheme; parse then refuses
    // it with a message that names that scheme.
    return text.contains(QLatin1String("://"));
}

QString DeviceUrl::forms()
{
    return QStringLiteral("rfc2217://host:port, socket://host:port (an IPv6 address in brackets, "
                          "as in rfc2217://[::1]:2217)");
}

std::optional<DeviceUrl> DeviceUrl::parse(const QString &text, QString *error)
{
    const qsizetype sep = text.indexOf(QLatin1String("://"));
    if (sep < 0)
        return refuse(error, QStringLiteral("it does not start with rfc2217:// or socket://"));
    const QString scheme = text.left(sep).toLower();
    DeviceUrl url;
    if (scheme == QLatin1String("rfc2217"))
        url.m_kind = Kind::Rfc2217;
    else if (scheme == QLatin1String("socket"))
        url.m_kind = Kind::Socket;
    else
        return refuse(error, QStringLiteral("\"%1://\" is not a kind of device this program knows; "
                                            "use rfc2217://, socket:// or loop://").arg(text.left(sep)));

    // Skips the three characters of "://".
    const QString rest = text.mid(sep + 3);
    if (rest.isEmpty())
        return refuse(error, QStringLiteral("the host and port number are missing"));

    QString portText;
    if (rest.startsWith(QLatin1Char('['))) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(error, QStringLiteral("the IPv6 address has no closing bracket"));
        // For "[::1]:2217", close is 4, so the host is "::1" and after is ":2217".
        url.m_host = rest.mid(1, close - 1);
        QHostAddress address;
        if (url.m_host.isEmpty() || !address.setAddress(url.m_host) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return refuse(error, QStringLiteral("\"%1\" in brackets is not an IPv6 address").arg(url.m_host));
        const QString after = rest.mid(close + 1);
        if (!after.startsWith(QLatin1Char(':')))
            return refuse(error, QStringLiteral("the port number is missing after the address; write [address]:port"));
        portText = after.mid(1);
    } else {
        const qsizetype colon = rest.indexOf(QLatin1Char(':'));
        if (colon < 0)
            return refuse(error, QStringLiteral("the port number is missing; write host:port"));
        // A second colon usually means an IPv6 address written without brackets. "::1:2217" parses
        // as one whole, and "fe80::1:99999" parses without its last field, so both get the bracket
        // advice. Any other text falls through, and its host fails the checks below.
        if (rest.indexOf(QLatin1Char(':'), colon + 1) >= 0) {
            QHostAddress address;
            const qsizetype last = rest.lastIndexOf(QLatin1Char(':'));
            if ((address.setAddress(rest) || address.setAddress(rest.left(last)))
                && address.protocol() == QAbstractSocket::IPv6Protocol)
                return refuse(error, QStringLiteral("an IPv6 address must be written in brackets, for example rfc2217://[::1]:2217"));
        }
        url.m_host = rest.left(colon);
        portText = rest.mid(colon + 1);
        if (url.m_host.isEmpty())
            return refuse(error, QStringLiteral("the host is missing before the port number"));
        // Digits are allowed in host name labels, so without this branch "10.1" would pass as a
        // host name instead of being refused as a malformed IPv4 address.
        if (allDigitsAndDots(url.m_host)) {
            if (!isIpv4(url.m_host))
                return refuse(error, QStringLiteral("\"%1\" is not an IPv4 address").arg(url.m_host));
        } else if (!isHostName(url.m_host)) {
            return refuse(error, QStringLiteral("\"%1\" is not a valid host name").arg(url.m_host));
        }
    }

    // Counts the leading ASCII digits. Signs and spaces never reach toInt, so "+80" and " 80" are
    // refused.
    qsizetype digits = 0;
    while (digits < portText.size() && portText.at(digits) >= QLatin1Char('0') && portText.at(digits) <= QLatin1Char('9'))
        ++digits;
    if (digits == 0)
        return refuse(error, QStringLiteral("the port number must be a whole number from 1 to 65535"));
    if (digits < portText.size())
        return refuse(error, QStringLiteral("nothing may follow the port number"));
    // More than five digits is always out of range, so it is set to 0 before toInt can overflow.
    // "99999999999" becomes 0 and is refused, while "00080" becomes 80.
    const int port = digits > 5 ? 0 : portText.toInt();
    if (port < 1 || port > 65535)
        return refuse(error, QStringLiteral("the port number must be a whole number from 1 to 65535"));
    url.m_port = quint16(port);
    return url;
}

QString DeviceUrl::hostAndPort() const
{
    // Only an IPv6 host contains a colon, so its brackets come back: "::1" with 2217 gives
    // "[::1]:2217".
    const QString host = m_host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(m_host) : m_host;
    // One pass: a host such as an IPv6 zone may itself hold "%1".
    return QStringLiteral("%1:%2").arg(host, QString::number(m_port));
}

QString DeviceUrl::text() const
{
    return (m_kind == Kind::Rfc2217 ? QStringLiteral("rfc2217://") : QStringLiteral("socket://")) + hostAndPort();
}
