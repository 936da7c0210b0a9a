#pragma once

#include "base/result.h"
#include "transfer/replayplayer.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <memory>

class Clock;
class QSocketNotifier;

// Serves a recorded device on a pseudo-terminal: a link at the path given
// leads to its slave side, which a program opens as its serial device; what
// the program writes is matched against the record, and the recorded
// answers are written back at their recorded times. The link goes when the
// server does.
class ReplayServer : public QObject
{
    Q_OBJECT
public:
    ReplayServer(const QList<ReplayExchange> &exchanges, Clock &clock, QObject *parent = nullptr);
    ~ReplayServer() override;

    // Opens the pseudo-terminal and puts the link at linkPath (replacing a
    // link there, never anything else), then starts playing.
    Result listen(const QString &linkPath);
    QString slavePath() const { return m_slavePath; }

signals:
    // Something worth telling on the terminal: bytes passed over while the
    // record waited for others.
    void remark(const QString &text);

private:
    void readMaster();
    void writeDue();
    void flushOutput();
    void armTimer();
    qint64 nowUs() const;

    ReplayPlayer m_player;
    Clock &m_clock;
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_link;
    std::unique_ptr<QSocketNotifier> m_readable;
    std::unique_ptr<QSocketNotifier> m_writable;
    QByteArray m_output;       // answers the slave side has not taken yet
    QTimer m_timer;
};
