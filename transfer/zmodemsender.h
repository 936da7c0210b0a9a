#pragma once

#include "transfer/transferengine.h"
#include "transfer/zmodemdecoder.h"
#include "transfer/zmodemencoder.h"
#include "transfer/zmodemoptions.h"

// Sends files by ZMODEM. It starts with "rz\r" and ZRQINIT, follows the
// receiver's ZRINIT (CRC-32, escaping, its buffer size, full streaming),
// offers each file with ZFILE, answers ZCRC, and streams the data from the
// position the receiver asks for: ZCRCG subpackets, a ZCRCQ every quarter of
// the window for an acknowledgement, never more than a window ahead of the
// last one. A ZRPOS, or a silence, sends the data again from the position
// asked (or the last acknowledged).
class ZmodemSender : public TransferEngine, private ZmodemDecoder::Handler
{
public:
    ZmodemSender(Clock &clock, OutgoingFiles &source, const ZmodemOptions &options);

    QString protocolName() const override { return QStringLiteral("ZMODEM"); }
    bool isSender() const override { return true; }

    // File bytes sent more than once, over the whole transfer.
    qint64 resentBytes() const { return m_resent; }

protected:
    void begin() override;
    void receive(QByteArrayView bytes) override;
    void timeout() override;
    QByteArray cancelSequence() const override;
    void stopFiles(const QString &reason) override;
    void produce(qsizetype room) override;
    bool canProduce() const override;

private:
    enum class State {
        Start,       // ZRQINIT sent: waiting for ZRINIT
        Sinit,       // ZSINIT sent: waiting for ZACK
        Offer,       // ZFILE sent: waiting for ZRPOS, ZSKIP or ZCRC
        Data,        // streaming
        WaitAck,     // a ZCRCW ended the frame: waiting for ZACK
        Eof,         // ZEOF sent: waiting for ZRINIT
        Fin,         // ZFIN sent: waiting for ZFIN
    };

    void header(const Zmodem::Header &header) override;
    void data(QByteArrayView bytes, char end) override;
    void damaged(const QString &why) override;
    void aborted() override;

    void sendHex(const Zmodem::Header &header);
    void sendBinary(const Zmodem::Header &header);
    void takeInit(const Zmodem::Header &header);
    void sendSinit();
    void nextFile();
    void offer();
    void answerCrc(quint32 length);
    void startData(qint64 position);
    void restart(qint64 position, const QString &why);
    bool readAt(qint64 position, qsizetype size, QByteArrayView *out);
    void sendEof();
    bool tooManyTries(const QString &why);
    QString name() const { return QString::fromUtf8(m_file.name); }

    OutgoingFiles &m_source;
    ZmodemOptions m_options;
    ZmodemDecoder m_decoder;
    ZmodemEncoder m_encoder;
    State m_state = State::Start;
    bool m_crc32 = false;
    int m_receiverBuffer = 0;     // 0: the receiver takes a stream
    int m_tries = 0;
    qint64 m_offerSentNs = 0;

    int m_fileIndex = -1;
    bool m_fileOpen = false;
    OutgoingFileInfo m_file;
    qint64 m_pos = 0;             // next byte to send
    qint64 m_acked = 0;           // the receiver has every byte before this
    qint64 m_sentTop = 0;         // the furthest byte ever sent of this file
    qint64 m_lastRestart = 0;     // where the receiver last asked the data from
    bool m_frameOpen = false;
    qint64 m_sinceQuery = 0;      // bytes since the last ZCRCQ
    qint64 m_sinceWait = 0;       // bytes since the frame began (for a receiver's buffer)
    qint64 m_resent = 0;

    QByteArray m_buffer;          // read ahead from the file
    qint64 m_bufferStart = 0;
};
