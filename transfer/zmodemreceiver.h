#pragma once

#include "transfer/transferengine.h"
#include "transfer/zmodemdecoder.h"
#include "transfer/zmodemoptions.h"

#include <memory>

// Receives files by ZMODEM into a folder. It answers ZRQINIT with ZRINIT
// (full streaming, CRC-32 where allowed), takes ZSINIT's escape request and
// attention string, answers ZFREECNT, and refuses ZCOMMAND without running
// it. A file's offered name is reduced to a plain name. A file of that name
// that is shorter than the offer and holds its start (the sender's CRC-32
// of that many bytes, asked with ZCRC, matches) is resumed from its end;
// any other taken name is put to the owner as a question. A damaged
// subpacket or a silence asks for the data again from the last good byte
// (ZRPOS).
class ZmodemReceiver : public TransferEngine, private ZmodemDecoder::Handler
{
public:
    ZmodemReceiver(Clock &clock, ReceiveFolder &folder, const ZmodemOptions &options);
    ~ZmodemReceiver() override;

    QString protocolName() const override { return QStringLiteral("ZMODEM"); }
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
        Init,         // ZRINIT sent: waiting for ZFILE, ZSINIT, ZFIN, ...
        FileInfo,     // ZFILE: waiting for its subpacket
        OfferAgain,   // ZFILE again while receiving: waiting for its subpacket
        SinitData,    // ZSINIT: waiting for the attention string
        CommandData,  // ZCOMMAND: waiting for the command
        CrcCheck,     // asked for the CRC-32 of the offered file's start
        Question,     // waiting for answer()
        Receiving,    // ZRPOS sent: data
        Finishing,    // ZFIN answered: waiting for "OO"
    };

    void header(const Zmodem::Header &header) override;
    void data(QByteArrayView bytes, char end) override;
    void damaged(const QString &why) override;
    void aborted() override;
    void skipped(char c) override;

    void sendHeader(const Zmodem::Header &header);
    void sendInit();
    void takeOffer(QByteArrayView info);
    void crcAnswered(bool matches);
    void ask();
    void startFile(const QString &name, ReceiveFolder::Open how);
    void askPosition(const QString &why);
    void endOfFile();
    void finishSession();

    ReceiveFolder &m_folder;
    ZmodemOptions m_options;
    ZmodemDecoder m_decoder;
    State m_state = State::Init;
    int m_initTries = 0;
    int m_errorsInRow = 0;
    int m_os = 0;
    bool m_commandRefused = false;
    QByteArray m_attention;

    // The file offered or under way.
    QString m_name;
    qint64 m_size = -1;
    qint64 m_modified = 0;
    qint64 m_existing = 0;
    std::unique_ptr<IncomingFile> m_file;
    qint64 m_pos = 0;
    bool m_accepting = false;    // data at m_pos is arriving
    std::optional<ExistingFile> m_question;
};
