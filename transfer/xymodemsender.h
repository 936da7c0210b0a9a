#pragma once

#include "transfer/transferengine.h"
#include "transfer/xymodemoptions.h"

// Sends files by XMODEM (the first file of the source) or YMODEM (all of
// them). The receiver chooses the check: 'C' asks for CRC-16, NAK for the
// checksum, 'G' (YMODEM) for CRC-16 streamed without answers. XMODEM-1K and
// YMODEM send 1024-byte blocks when the receiver asked for CRC-16, and
// 128-byte blocks for the last 896 bytes or less; the last block is padded
// with SUB.
class XymodemSender : public TransferEngine
{
public:
    XymodemSender(Clock &clock, OutgoingFiles &source, const XymodemOptions &options);

    QString protocolName() const override;
    bool isSender() const override { return true; }

protected:
    void begin() override;
    void receive(QByteArrayView bytes) override;
    void timeout() override;
    QByteArray cancelSequence() const override;
    void stopFiles(const QString &reason) override;
    void produce(qsizetype room) override;
    bool canProduce() const override { return m_state == State::Streaming; }

private:
    enum class State {
        WaitStart,      // for the receiver's 'C', NAK or 'G' (a file's first block, or block 0)
        WaitAnswer,     // for ACK or NAK of the block just sent
        WaitDataStart,  // YMODEM: block 0 answered, for the request of the first data block
        Streaming,      // YMODEM-G: data blocks without answers
        WaitEotAnswer,  // for ACK of EOT
    };

    bool batch() const;
    bool openFile(int index);
    void onStartRequest(char c);
    void startData();
    int blockSize() const;
    bool makeDataBlock(QByteArray *block, qint64 *end);
    void sendBlockZero();
    void sendDataBlock();
    void sendBlock(const QByteArray &block);
    void resend(const QString &why);
    void sendEot();
    void acknowledged();
    void fileDone();
    QString name() const { return QString::fromUtf8(m_file.name); }

    OutgoingFiles &m_source;
    XymodemOptions m_options;
    State m_state = State::WaitStart;
    bool m_crc = true;
    bool m_stream = false;
    bool m_sawStart = false;
    int m_fileIndex = -1;
    bool m_fileOpen = false;
    OutgoingFileInfo m_file;
    qint64 m_offset = 0;        // the next byte of the file to go out
    qint64 m_acknowledged = 0;  // bytes the receiver has taken
    quint8 m_number = 0;        // number of the last block sent
    QByteArray m_block;         // the last block sent, for sending again
    qint64 m_blockEnd = 0;      // the file offset after it
    bool m_blockZero = false;   // the last block sent is block 0
    bool m_endOfBatch = false;  // ... and the empty one that ends the batch
    int m_tries = 0;
    int m_eotNaks = 0;
    bool m_lastWasCan = false;
    qint64 m_echoUntilNs = 0;
};
