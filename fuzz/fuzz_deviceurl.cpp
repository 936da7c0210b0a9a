// Addresses of remote ports as typed or read from the settings file: any
// text. An address that is taken must be written back in a form that is
// taken again to the same address, with a host and a port 1 to 65535; one
// that is refused must say why.
#include "serial/deviceurl.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(bytes), qsizetype(size));
    QString why;
    const std::optional<DeviceUrl> url = DeviceUrl::parse(text, &why);
    if (!url) {
        if (why.isEmpty())
            std::abort();
        return 0;
    }
    if (url->host().isEmpty() || url->port() == 0 || !DeviceUrl::looksLikeUrl(text))
        std::abort();
    const std::optional<DeviceUrl> again = DeviceUrl::parse(url->text());
    if (!again || again->text() != url->text() || again->host() != url->host() || again->port() != url->port()
        || again->kind() != url->kind())
        std::abort();
    return 0;
}
