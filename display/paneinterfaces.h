#pragma once

#include <QByteArray>
#include <optional>

// Shows text just written to the port in the left pane (ASCII or HEX form)
// and levels the right pane against it.
class SentRenderer
{
public:
    virtual ~SentRenderer() = default;
    virtual void renderSent(const QByteArray &text) = 0;
    // The same for text written at clockUs on the program's clock, the
    // reading the session record has too (none: the write was not timed).
    // A renderer that shows no times takes it as renderSent().
    virtual void renderSentAt(const QByteArray &text, std::optional<qint64> clockUs)
    {
        Q_UNUSED(clockUs);
        renderSent(text);
    }
};

// The receive pipeline: one block of received bytes into the right pane and
// the log.
class ReceiveSink
{
public:
    virtual ~ReceiveSink() = default;
    virtual void showReceived(const QByteArray &block) = 0;
    // The same for a block read at clockNs on the program's clock, the
    // reading the session record has too; a sink that shows no times takes
    // it as showReceived().
    virtual void showReceivedAt(const QByteArray &block, qint64 clockNs)
    {
        Q_UNUSED(clockNs);
        showReceived(block);
    }
};
