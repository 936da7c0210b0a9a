#pragma once

#include "transfer/transferengine.h"
#include "transfer/xymodemoptions.h"

#include <memory>

// Receives by XMODEM (one file, under the name its owner chose) or YMODEM
// (files named by the sender, into the folder). Accepts 128- and 1024-byte
// blocks in any order. A damaged block is asked for again once the line has
// been quiet for a moment; a block received twice is acknowledged and
// dropped. The first EOT is refused once, so that noise cannot end a file.
// YMODEM gives each file the size and date of its block 0; an offered name
// that is taken is put to the owner as a question.
class XymodemReceiver : public TransferEngine
{
public:
    // XMODEM: the file fileName in folder, opened as openAs. YMODEM: both
    // are unused.
    XymodemReceiver(Clock &clock, ReceiveFolder &folder, const XymodemOptions &options,
                    const QString &fileName = QString(), ReceiveFolder::Open openAs = ReceiveFolder::Open::New);
    ~XymodemReceiver() override;

    QString protocolName() const override;
    bool isSender() const override { return false; }

    std::optional<ExistingFile> question() const override;
    void answer(ExistingFileAnswer answer) override;

protected:
    void begin() override;
    void receive(QByteArrayView bytes) override;
    void timeout() override;
    QByteArray cancelSequence() const override;
    void stopFiles(const QString &reason) override;

private:
    enum class State {
        Starting,   // asking for a file's first block, or for block 0
        WaitBlock,  // between blocks of a file
        InBlock,    // inside a block
        Purging,    // after a damaged block, until the line is quiet
        Question,   // block 0 offers a taken name; waiting for answer()
    };

    bool batch() const;
    bool streaming() const { return m_options.kind == XymodemOptions::Kind::YmodemG; }
    char request() const;
    void ask();
    void startBlock(char first);
    void blockComplete();
    void takeHeader(QByteArrayView data);
    void openOffered(const QString &name, ReceiveFolder::Open how);
    void takeData(quint8 number, QByteArrayView data);
    void endOfFile();
    void damaged(const QString &why);
    void purgeDone();
    bool tooManyErrors(const QString &why);
    void waitForBlock();

    ReceiveFolder &m_folder;
    XymodemOptions m_options;
    QString m_fileName;
    ReceiveFolder::Open m_openAs;

    State m_state = State::Starting;
    bool m_crc = true;
    bool m_wantHeader = false;   // YMODEM: the next block is block 0
    bool m_gotBlock = false;     // a data block of this file has arrived
    bool m_heard = false;        // the sender has sent a good block or EOT
    int m_startTries = 0;
    int m_errorsInRow = 0;
    bool m_eotSeen = false;
    bool m_lastWasCan = false;
    QByteArray m_block;
    qsizetype m_blockLength = 0;
    qint64 m_purgeEndNs = 0;
    quint8 m_lastNumber = 0;

    std::unique_ptr<IncomingFile> m_file;
    bool m_skipping = false;
    QString m_name;
    qint64 m_size = -1;
    qint64 m_modified = 0;
    qint64 m_received = 0;
    std::optional<ExistingFile> m_question;
};
