#pragma once

#include <QByteArray>

// Shows text just written to the port in the left pane (ASCII or HEX form)
// and levels the right pane against it.
class SentRenderer
{
public:
    virtual ~SentRenderer() = default;
    virtual void renderSent(const QByteArray &text) = 0;
};

// The receive pipeline: one block of received bytes into the right pane and
// the log.
class ReceiveSink
{
public:
    virtual ~ReceiveSink() = default;
    virtual void showReceived(const QByteArray &block) = 0;
};
