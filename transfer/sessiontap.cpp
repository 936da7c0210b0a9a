/*
 * Keeps one shared tap whose methods do nothing. A SessionTapPoint points at this tap whenever
 * nothing is attached, so a call through operator-> always reaches some tap, and attached() tells
 * the two cases apart by comparing the pointer with it.
 */
#include "transfer/sessiontap.h"

namespace {

class NullSessionTap : public SessionTap
{
public:
    void sent(const QByteArray &, const SendCause &) override {}
    void received(const QByteArray &) override {}
    void lineEvent(int, const QString &, bool) override {}
    void command(const CommandStep &) override {}
    void transfer(const TransferStep &) override {}
};

NullSessionTap &nullTap()
{
    static NullSessionTap tap;
    return tap;
}

} // namespace

SessionTapPoint::SessionTapPoint() : m_tap(&nullTap())
{
}

void SessionTapPoint::detach()
{
    m_tap = &nullTap();
}

bool SessionTapPoint::attached() const
{
    return m_tap != &nullTap();
}

const SessionTapPoint &SessionTapPoint::none()
{
    static const SessionTapPoint point;
    return point;
}
