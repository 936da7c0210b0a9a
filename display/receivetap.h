#pragma once

#include <QByteArray>

// A part that sees received bytes before the panes do: a file transfer
// under way takes the bytes of its protocol, a script's wait for a reply
// only watches them. Taps are registered with the Receiver.
class ReceiveTap
{
public:
    virtual ~ReceiveTap() = default;

    // Sees one received block and returns what it leaves for the taps after
    // it and the panes: the whole block to only watch, part of it to take
    // the rest, nothing to take it all.
    virtual QByteArray take(const QByteArray &block) = 0;
};
