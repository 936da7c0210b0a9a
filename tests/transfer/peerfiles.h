#pragma once

#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

// The sizes every protocol is tried with against the peers: around the
// block sizes, and 1 MiB where the build is not slowed by sanitizers.
inline QList<qint64> peerSizes()
{
    QList<qint64> sizes = {0, 1, 127, 128, 129, 1023, 1024, 1025};
#ifndef VELMORA_SANITIZE
    sizes << 1024 * 1024;
#endif
    return sizes;
}

// A few sizes, for the variants of a protocol.
inline QList<qint64> fewSizes()
{
    return {1, 128, 129, 1025};
}

inline QByteArray randomBytes(qint64 n, quint32 seed)
{
    QByteArray out(n, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (qint64 i = 0; i < n; ++i)
        out[i] = char(generator.bounded(256));
    return out;
}
