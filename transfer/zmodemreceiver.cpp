/*
 * Runs the receiving side of a ZMODEM session as a state machine driven by three inputs: bytes
 * from the line, which the decoder turns into calls of header(), data(), damaged(), aborted() and
 * skipped(); the owner's answer() to an existing-file question; and timeout() when a deadline set
 * through setDeadlineMs passes. Each offered file goes from takeOffer through an optional CRC
 * check or question to startFile, which opens it and sends ZRPOS. Data is written only while
 * m_accepting is set by a ZDATA at m_pos, and askPosition is the path for every repeated request.
 * m_errorsInRow and m_initTries bound the retries, and endOfFile resets the latter after each
 * completed file.
 */
#include "transfer/zmodemreceiver.h"

#include "transfer/fileoffer.h"
#include "transfer/plainfilename.h"
#include "transfer/zmodemencoder.h"

using namespace Zmodem;

ZmodemReceiver::ZmodemReceiver(Clock &clock, ReceiveFolder &folder, const ZmodemOptions &options)
    : TransferEngine(clock), m_folder(folder), m_options(options)
{
}

ZmodemReceiver::~ZmodemReceiver() = default;

// Outside the Question state this yields nothing, even when m_question still holds a value (a ZFIN
// can move the state on without clearing it).
std::optional<ExistingFile> ZmodemReceiver::question() const
{
    return m_state == State::Question ? m_question : std::nullopt;
}

void ZmodemReceiver::sendHeader(const Header &header)
{
    // The receiver sends every header in hex, so its headers need no CRC choice and no escaping
    // state.
    send(ZmodemEncoder::hexHeader(header));
}

void ZmodemReceiver::begin()
{
    // Asked for, so unescaped control characters can only be noise.
    m_decoder.setControlsEscaped(m_options.escapeControls);
    // The session starts in Init with the first ZRINIT, which already counts toward m_initTries.
    sendInit();
}

void ZmodemReceiver::sendInit()
{
    // With crc32 and escapeControls both set, ZF0 is 0x01 | 0x02 | 0x20 | 0x40 = 0x63.
    quint8 flags = CANFDX | CANOVIO;
    if (m_options.crc32)
        flags |= CANFC32;
    if (m_options.escapeControls)
        flags |= ESCCTL;
    // A buffer size of 0: the sender may stream without waiting.
    sendHeader(Header::flags(ZRINIT, flags));
    // Counts every ZRINIT since the last completed file, resends and timeouts included; header()
    // and timeout() compare it against startTries.
    ++m_initTries;
    m_state = State::Init;
    // Silence then leads to timeout(), which resends ZRINIT or gives up.
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemReceiver::receive(QByteArrayView bytes)
{
    // The decoder calls back into the Handler methods below for each header, subpacket, damage,
    // cancel or stray character it finds in the bytes.
    m_decoder.feed(bytes, *this);
}

// Gets the characters the decoder passes over outside frames; m_os counts only 'O' seen while
// finishing and is never reset, so the second one ends the session and later ones do nothing.
void ZmodemReceiver::skipped(char c)
{
    // The sender's last word is "OO"; a ZFIN sent again still gets its answer.
    if (m_state == State::Finishing && !isFinished() && c == 'O' && ++m_os == 2)
        finishSession();
}

void ZmodemReceiver::header(const Header &h)
{
    // Headers arriving after success or failure are dropped.
    if (isFinished())
        return;
    // These four types are handled the same in every state, before the per-state switch.
    switch (h.type) {
    case ZCAN:
        fail(QStringLiteral("Cancelled by the far end"), false);
        return;
    case ZABORT:
        // ZABORT is answered with ZFIN before the session fails.
        sendHeader(Header::at(ZFIN, 0));
        fail(QStringLiteral("The sender ended the transfer"), false);
        return;
    case ZFERR:
        fail(QStringLiteral("The sender could not read the file"), false);
        return;
    case ZFIN:
        // A ZFIN in the middle of a file keeps what was written and reports the file as incomplete
        // with its current size.
        if (m_file) {
            m_file->keepPartial();
            const qint64 kept = m_file->size();
            m_file.reset();
            fileEnded(m_name, kept, false, QStringLiteral("The sender ended early"));
        }
        // ZFIN is answered in any state; a repeated ZFIN while finishing is answered again and
        // restarts the finishWaitMs wait.
        sendHeader(Header::at(ZFIN, 0));
        m_state = State::Finishing;
        // If no "OO" comes within finishWaitMs, timeout() still ends the session through
        // finishSession().
        setDeadlineMs(m_options.finishWaitMs);
        return;
    default:
        break;
    }

    switch (m_state) {
    case State::Init:
        switch (h.type) {
        // This bound is looser than the one in timeout(): with startTries 10, ZRINIT is resent
        // while m_initTries is at most 30, so up to 31 can go out before the next such header
        // fails the session.
        case ZRQINIT:
        case ZEOF:
            // The sender missed our ZRINIT.
            if (m_initTries > 3 * m_options.startTries) {
                fail(QStringLiteral("The sender does not hear us"), true);
                return;
            }
            sendInit();
            return;
        case ZSINIT:
            // TESCCTL makes the decoder expect escaped control characters from here on; nothing
            // clears the setting again.
            if (h.zf0() & TESCCTL)
                m_decoder.setControlsEscaped(true);
            m_state = State::SinitData;
            return;
        case ZFILE:
            m_state = State::FileInfo;
            return;
        case ZCOMMAND:
            m_state = State::CommandData;
            return;
        case ZFREECNT:
            // The answer to ZFREECNT is always the largest 32-bit count; the folder is not
            // consulted.
            sendHeader(Header::at(ZACK, 0xFFFFFFFFu));
            return;
        case ZRINIT:
            // A ZRINIT means both ends are receivers, so the session fails.
            fail(QStringLiteral("The far end is receiving too"), true);
            return;
        default:
            return;
        }
    case State::CrcCheck:
        // The sender's CRC-32 of the first m_existing bytes must equal the folder's CRC of the
        // same stretch; a missing local CRC never matches. ZNAK counts as a mismatch, and any
        // other header leaves the check waiting.
        if (h.type == ZCRC)
            crcAnswered(m_folder.existingCrc32(m_name, m_existing) == std::optional<quint32>(h.position()));
        else if (h.type == ZNAK)
            crcAnswered(false);
        return;
    case State::Receiving:
        switch (h.type) {
        case ZDATA:
            // E.g. with m_pos 4096, a ZDATA at 3072 (old data still in flight) is refused and the
            // position asked for again.
            if (h.position() == quint32(m_pos)) {
                m_accepting = true;
                setDeadlineMs(m_options.timeoutMs);
            } else {
                error();
                askPosition(QStringLiteral("Data from byte %1 where byte %2 was due").arg(h.position()).arg(m_pos));
            }
            return;
        // A ZEOF whose position differs from m_pos is ignored; only one at m_pos completes the
        // file.
        case ZEOF:
            // An end at another place went out before our ZRPOS arrived.
            if (h.position() == quint32(m_pos))
                endOfFile();
            return;
        // The subpacket of the repeated offer is awaited in OfferAgain.
        case ZFILE:
            m_state = State::OfferAgain;
            return;
        // Whatever was written is kept and reported, then ZRINIT invites the next offer.
        case ZSKIP: {
            if (m_file)
                m_file->keepPartial();
            const qint64 kept = m_file ? m_file->size() : 0;
            m_file.reset();
            fileEnded(m_name, kept, false, QStringLiteral("Skipped by the sender"));
            sendInit();
            return;
        }
        default:
            return;
        }
    default:
        return;
    }
}

void ZmodemReceiver::data(QByteArrayView bytes, char end)
{
    if (isFinished())
        return;
    // The last header decides what a subpacket means; states that expect none drop it.
    switch (m_state) {
    case State::FileInfo:
        // The subpacket of ZFILE holds the offer text that takeOffer parses.
        takeOffer(bytes);
        return;
    case State::OfferAgain:
        // The sender missed our ZRPOS.
        m_state = State::Receiving;
        // The repeated offer's content is not read again; ZRPOS at m_pos is the whole answer.
        askPosition(QStringLiteral("The file was offered again"));
        return;
    case State::SinitData:
        // At most 32 bytes are kept, cut at the first NUL; e.g. a 40-byte subpacket with a NUL at
        // index 5 leaves 5 bytes.
        m_attention = bytes.first(qMin<qsizetype>(bytes.size(), 32)).toByteArray();
        if (const qsizetype nul = m_attention.indexOf('\0'); nul >= 0)
            m_attention.truncate(nul);
        // Pauses (0xDE) and breaks (0xDD) in the string cannot be sent here.
        m_attention.replace(char(0xDE), QByteArray());
        m_attention.replace(char(0xDD), QByteArray());
        // ZACK acknowledges ZSINIT, and the session goes back to waiting for an offer.
        sendHeader(Header::at(ZACK, 1));
        m_state = State::Init;
        setDeadlineMs(m_options.timeoutMs);
        return;
    case State::CommandData: {
        // Never run: it is refused, and the session goes on to its end.
        QByteArray command = bytes.toByteArray();
        if (const qsizetype nul = command.indexOf('\0'); nul >= 0)
            command.truncate(nul);
        // Remembered so that finishSession() can fail a session that brought a command and no
        // completed file.
        m_commandRefused = true;
        // The note shows at most 200 characters of the command text.
        report({TransferEvent::Kind::Note, QString(), -1, 0, false,
                QStringLiteral("Refused to run a command from the far end: %1").arg(QString::fromUtf8(command).left(200))});
        // The sender gets ZCOMPL in place of any result, and Init awaits what comes next.
        sendHeader(Header::at(ZCOMPL, 126));
        m_state = State::Init;
        setDeadlineMs(m_options.timeoutMs);
        return;
    }
    case State::Receiving: {
        // Subpackets after a damaged one or a wrong position are discarded until a ZDATA at m_pos
        // sets m_accepting again.
        if (!m_accepting)
            return;
        // An empty subpacket, such as the sender's bare ZCRCQ, writes nothing but still counts as
        // good and is acknowledged.
        if (!bytes.isEmpty()) {
            const Result written = m_file->write(bytes);
            if (!written.ok()) {
                fail(QStringLiteral("Cannot write %1: %2").arg(m_name, written.error()), true);
                return;
            }
            m_pos += bytes.size();
            setBytes(m_pos);
        }
        m_errorsInRow = 0;
        // ZCRCQ and ZCRCW want a ZACK with the position after these bytes; ZCRCG and ZCRCE get
        // none.
        if (end == ZCRCQ || end == ZCRCW)
            sendHeader(Header::at(ZACK, quint32(m_pos)));
        setDeadlineMs(m_options.timeoutMs);
        return;
    }
    default:
        return;
    }
}

void ZmodemReceiver::damaged(const QString &why)
{
    if (isFinished())
        return;
    // Every damaged frame counts as an error, even where nothing is asked again.
    error();
    switch (m_state) {
    case State::FileInfo:
    case State::SinitData:
    case State::CommandData:
        // The sender sends the header and its subpacket again.
        sendHeader(Header::at(ZNAK, 0));
        // Back in Init, the resent header is taken afresh.
        m_state = State::Init;
        setDeadlineMs(m_options.timeoutMs);
        return;
    case State::OfferAgain:
        // In OfferAgain, damage leads to ZRPOS just as a good subpacket would.
        m_state = State::Receiving;
        askPosition(why);
        return;
    case State::Receiving:
        // Once the data has been asked for again, the rest of the stream
        // already under way is noise.
        if (m_accepting)
            askPosition(why);
        return;
    default:
        return;
    }
}

void ZmodemReceiver::aborted()
{
    if (!isFinished())
        fail(QStringLiteral("Cancelled by the far end"), false);
}

void ZmodemReceiver::takeOffer(QByteArrayView info)
{
    const FileOffer offer = FileOffer::parse(info);
    // Only the plain name is used for every folder lookup; size and time are kept for the question
    // and for complete().
    m_name = plainFileName(offer.name);
    m_size = offer.size;
    m_modified = offer.modified;
    const std::optional<qint64> existing = m_folder.existingSize(m_name);
    // No file of that name: it is written new from byte 0.
    if (!existing) {
        startFile(m_name, ReceiveFolder::Open::New);
    } else if (*existing < 0) {
        // Something that is not a file holds the name: never written through.
        startFile(m_folder.unusedName(m_name), ReceiveFolder::Open::New);
    } else if (*existing > 0 && (m_size < 0 || *existing < m_size) && *existing <= 0xFFFFFFFF) {
        // Perhaps the start of this very file, from a transfer cut short:
        // ask the sender for the CRC-32 of as many bytes.
        m_existing = *existing;
        // E.g. an offer of 1000 bytes where 400 exist sends ZCRC with 400; a file longer than 32
        // bits can count goes to the question instead.
        sendHeader(Header::at(ZCRC, quint32(m_existing)));
        m_state = State::CrcCheck;
        // The check has its own deadline, crcCheckTimeoutMs, and timeout() treats silence as a
        // mismatch.
        setDeadlineMs(m_options.crcCheckTimeoutMs);
    } else {
        // An empty file of that name, one at least as long as the offer, or one too long for ZCRC
        // goes straight to the owner.
        m_existing = *existing;
        ask();
    }
}

void ZmodemReceiver::crcAnswered(bool matches)
{
    // A matching start opens the file in Resume, and startFile names its size in ZRPOS.
    if (matches)
        startFile(m_name, ReceiveFolder::Open::Resume);
    else
        ask();
}

void ZmodemReceiver::ask()
{
    // No deadline runs while the owner decides; timeout() does nothing in this state either.
    m_question = ExistingFile{m_name, m_existing, m_size};
    m_state = State::Question;
    clearDeadline();
    report({TransferEvent::Kind::Question, m_name, m_size, m_existing, false, {}});
}

void ZmodemReceiver::answer(ExistingFileAnswer answer)
{
    // Answers outside a pending question, or after the session ended, are ignored.
    if (m_state != State::Question || isFinished())
        return;
    m_question.reset();
    switch (answer) {
    case ExistingFileAnswer::Overwrite:
        startFile(m_name, ReceiveFolder::Open::Replace);
        return;
    case ExistingFileAnswer::KeepBoth:
        startFile(m_folder.unusedName(m_name), ReceiveFolder::Open::New);
        return;
    case ExistingFileAnswer::Skip:
        // A skipped file is still reported as started and as ended with 0 bytes before ZSKIP tells
        // the sender.
        fileStarted(m_name, m_size, 0);
        fileEnded(m_name, 0, false, QStringLiteral("Skipped"));
        sendHeader(Header::at(ZSKIP, 0));
        m_state = State::Init;
        setDeadlineMs(m_options.timeoutMs);
        return;
    }
}

void ZmodemReceiver::startFile(const QString &name, ReceiveFolder::Open how)
{
    m_name = name;
    QString error;
    // Failing to open the file ends the whole session, not only this file.
    m_file = m_folder.open(name, how, &error);
    if (!m_file) {
        fail(QStringLiteral("Cannot write %1: %2").arg(name, error), true);
        return;
    }
    // Data resumes at the opened file's current size, which ZRPOS then names.
    m_pos = m_file->size();
    fileStarted(name, m_size, m_pos);
    m_errorsInRow = 0;
    // m_accepting stays off until the sender's ZDATA at m_pos arrives.
    m_accepting = false;
    m_state = State::Receiving;
    sendHeader(Header::at(ZRPOS, quint32(m_pos)));
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemReceiver::askPosition(const QString &why)
{
    // With retries 10, the eleventh request in a row without a good subpacket in between fails the
    // session.
    if (++m_errorsInRow > m_options.retries) {
        fail(QStringLiteral("Gave up after %1 tries: %2").arg(m_options.retries).arg(why), true);
        return;
    }
    retry(why);
    m_accepting = false;
    // The decoder is resynchronised, and the attention string, empty unless ZSINIT set one, goes
    // out ahead of ZRPOS.
    m_decoder.resync();
    send(m_attention);
    sendHeader(Header::at(ZRPOS, quint32(m_pos)));
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemReceiver::endOfFile()
{
    // The file is released before the result is checked, so a failure leaves no open file.
    const Result done = m_file->complete(m_pos, m_modified);
    m_file.reset();
    if (!done.ok()) {
        fail(QStringLiteral("Cannot write %1: %2").arg(m_name, done.error()), true);
        return;
    }
    fileEnded(m_name, m_pos, true);
    // Each completed file gives the next offer a fresh count of ZRINIT tries.
    m_initTries = 0;
    sendInit();
}

void ZmodemReceiver::finishSession()
{
    // A session whose only business was a refused command ends as a failure; with any file
    // completed it succeeds.
    if (m_commandRefused && outcome().filesCompleted == 0)
        fail(QStringLiteral("Refused to run a command from the far end"), false);
    else
        succeed();
}

void ZmodemReceiver::timeout()
{
    switch (m_state) {
    case State::Init:
    case State::FileInfo:
    case State::SinitData:
    case State::CommandData:
    case State::OfferAgain:
        // OfferAgain shares these labels but asks for data again rather than resending ZRINIT.
        if (m_state == State::OfferAgain) {
            m_state = State::Receiving;
            askPosition(QStringLiteral("No data from the sender"));
            return;
        }
        error();
        // Here startTries bounds the ZRINITs directly: with 10, the timeout after the tenth fails.
        if (m_initTries >= m_options.startTries) {
            fail(QStringLiteral("No answer from the sender"), true);
            return;
        }
        sendInit();
        return;
    case State::CrcCheck:
        // No CRC in time counts as a mismatch, which puts the file to the owner.
        crcAnswered(false);
        return;
    case State::Question:
        return;
    case State::Receiving:
        error();
        askPosition(QStringLiteral("No data from the sender"));
        return;
    case State::Finishing:
        // Finishing without the "OO" still ends the session through the same check.
        finishSession();
        return;
    }
}

QByteArray ZmodemReceiver::cancelSequence() const
{
    // Eight ZDLE bytes followed by eight backspaces, the same sequence the sender uses.
    return QByteArray(8, ZDLE) + QByteArray(8, '\b');
}

void ZmodemReceiver::stopFiles(const QString &reason)
{
    if (m_file) {
        // Stopping keeps the partial file and reports it incomplete with its size at that moment.
        m_file->keepPartial();
        const qint64 kept = m_file->size();
        m_file.reset();
        fileEnded(m_name, kept, false, reason);
    }
}
