#pragma once

#include "transfer/sessiontap.h"
#include "transfer/transferprompts.h"
#include "transfer/transferprotocol.h"
#include "transfer/transferrunner.h"
#include "transfer/zmodemdetector.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class Clock;
class DownloadFolder;
class LineTraffic;
class OutgoingFiles;
class Prompts;
class SettingsStore;
class TransferEngine;


// File transfers with a protocol on the open port: "Send with Protocol...",
// "Receive with Protocol..." and "Receive Automatically". It runs one
// transfer at a time, writing through the line's traffic and taking the
// received stream through take() (the tap at the transfer's order), and
// keeps AutoReceive and DownloadFolder in the [Options] group of the store.
// With AutoReceive on, a far end's ZMODEM send (its ZRQINIT) starts a
// receive into the download folder without a question; a name that is
// taken is then kept under a new name. A far end's rz waiting (its ZRINIT)
// is offered for a send. The session record gets a transfer entry for the
// start, each file's start and end, each retry and the end.
class ProtocolTransfers : public QObject
{
    Q_OBJECT
public:
    // defaultFolder is the download folder until the user chooses another.
    ProtocolTransfers(LineTraffic &traffic, Clock &clock, Prompts &prompts, TransferPrompts &ask,
                      SettingsStore &store, const QString &defaultFolder, QObject *parent = nullptr);
    ~ProtocolTransfers() override;

    // Reads AutoReceive and DownloadFolder from the store.
    void restore();

    bool autoReceive() const { return m_autoReceive; }
    // Turns Receive Automatically on or off and keeps the choice.
    void setAutoReceive(bool on);
    QString downloadFolder() const { return m_downloadFolder; }

    // The menu items.
    void sendWithProtocol();
    void receiveWithProtocol();
    // Starts a transfer the user has chosen; false (with a message) when it
    // cannot start.
    bool startSend(const SendChoice &choice);
    bool startReceive(const ReceiveChoice &choice);
    // Cancel in the progress window.
    void cancel();

    bool isBusy() const { return m_runner && m_runner->isRunning(); }
    // One received block: returns what the panes and the taps after this one
    // get. A running transfer takes everything.
    QByteArray take(const QByteArray &block);

signals:
    // A transfer began; sending tells the direction.
    void started(const QString &protocol, bool sending);
    void progressed(const TransferStatus &status);
    void finished(const TransferOutcome &outcome);
    // One line for the right pane at a transfer's start and at its end.
    void announced(const QString &line);
    // Whether a transfer runs: the menu items follow.
    void busyChanged(bool busy);

private:
    bool run(std::unique_ptr<TransferEngine> engine, bool automatic);
    bool openFolder(const QString &path);
    void answerQuestion(const ExistingFile &file);
    void ended(const TransferOutcome &outcome, bool portLost);
    void offerSend();
    QString direction() const;
    void record(TransferStep::Step step, const QString &file, const QString &reason);

    LineTraffic &m_traffic;
    Clock &m_clock;
    Prompts &m_prompts;
    TransferPrompts &m_ask;
    SettingsStore &m_store;
    QString m_downloadFolder;
    bool m_autoReceive = false;
    bool m_automatic = false;      // the running transfer started by itself
    bool m_offerQueued = false;
    QString m_file;                // the file under way, for the record
    qint64 m_fileSize = -1;        // its size, -1 when not known
    // The last file that ended short: its name, the bytes kept, its size, why.
    struct StoppedFile
    {
        QString file;
        qint64 bytes = 0;
        qint64 size = -1;
        QString why;
    };
    StoppedFile m_stopped;
    ZmodemDetector m_detector;

    std::unique_ptr<OutgoingFiles> m_source;
    std::unique_ptr<DownloadFolder> m_folder;
    std::unique_ptr<TransferEngine> m_engine;
    std::unique_ptr<TransferRunner> m_runner;
};
