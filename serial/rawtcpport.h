#pragma once

#include "serial/networkport.h"

// A plain TCP connection used as a port, "socket://host:port": it carries
// the data both ways and nothing else. Settings, flow control, DTR, RTS and
// break are kept as values only, since there is nobody to give them to, and
// the modem lines cannot be read. On opening the port says so once, through
// its remark.
class RawTcpPort : public NetworkPort
{
    Q_OBJECT
public:
    using NetworkPort::NetworkPort;
    ~RawTcpPort() override;

protected:
    Result startSession() override;
    Result applyLine(const LineSettings &) override { return Result::success(); }
    Result applyHandshaking(int) override { return Result::success(); }
    Result applyDtr(bool) override { return Result::success(); }
    Result applyRts(bool) override { return Result::success(); }
    Result applyBreak(bool) override { return Result::success(); }
    std::optional<bool> deviceLine(ModemLine line, QString *error) const override;
};
