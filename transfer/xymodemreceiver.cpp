/*
 * Receives files by XMODEM, XMODEM-1K, YMODEM or YMODEM-G as a state machine driven by receive(),
 * which is fed line bytes, and timeout(), called when the current deadline passes. Starting sends
 * a request and waits; SOH or STX moves to InBlock, which gathers a fixed-length block before
 * blockComplete checks its number and check value and hands it to takeHeader for block 0 or
 * takeData otherwise. A damaged block leads to Purging, which drops bytes until the line is quiet
 * and then asks again, while YMODEM-G fails instead. In a batch each end of file returns to
 * waiting for block 0, and an empty block 0 ends the transfer.
 */
#include "transfer/xymodemreceiver.h"

#include "transfer/fileoffer.h"
#include "transfer/plainfilename.h"
#include "transfer/protocolcrc.h"
#include "transfer/xymodemblock.h"

using namespace Xymodem;

XymodemReceiver::XymodemReceiver(Clock &clock, ReceiveFolder &folder, const XymodemOptions &options,
                                 const QString &fileName, ReceiveFolder::Open openAs)
    : TransferEngine(clock), m_folder(folder), m_options(options), m_fileName(fileName), m_openAs(openAs)
{
    // YMODEM kinds always use CRC-16; XMODEM uses it unless the checksum option is set, and
    // timeout() may still fall back to the checksum.
    m_crc = batch() || !m_options.checksum;
}

XymodemReceiver::~XymodemReceiver() = default;

QString XymodemReceiver::protocolName() const
{
    switch (m_options.kind) {
    case XymodemOptions::Kind::Xmodem: return QStringLiteral("XMODEM");
    case XymodemOptions::Kind::Xmodem1K: return QStringLiteral("XMODEM-1K");
    case XymodemOptions::Kind::Ymodem: return QStringLiteral("YMODEM");
    case XymodemOptions::Kind::YmodemG: return QStringLiteral("YMODEM-G");
    }
    return QString();
}

bool XymodemReceiver::batch() const
{
    return m_options.kind == XymodemOptions::Kind::Ymodem || m_options.kind == XymodemOptions::Kind::YmodemG;
}

std::optional<ExistingFile> XymodemReceiver::question() const
{
    // The question is exposed only in the Question state; answer() clears it.
    return m_state == State::Question ? m_question : std::nullopt;
}

char XymodemReceiver::request() const
{
    // YMODEM-G asks with 'G' whatever m_crc holds; the other kinds ask with 'C' for CRC-16 or NAK
    // for the checksum.
    if (streaming())
        return WantStream;
    return m_crc ? WantCrc : NAK;
}

void XymodemReceiver::begin()
{
    // YMODEM opens nothing until block 0 names a file; XMODEM opens the chosen file now and fails
    // before sending any request if it cannot.
    if (batch()) {
        m_wantHeader = true;
    } else {
        QString error;
        m_file = m_folder.open(m_fileName, m_openAs, &error);
        if (!m_file) {
            fail(QStringLiteral("Cannot write %1: %2").arg(m_fileName, error), true);
            return;
        }
        m_name = m_fileName;
        // An unknown size stays -1, so takeData keeps every byte, padding included.
        m_size = m_options.knownSize;
        fileStarted(m_name, m_size, 0);
    }
    m_state = State::Starting;
    ask();
}

// Sends the request for the first block (or block 0) and waits for it.
void XymodemReceiver::ask()
{
    sendByte(request());
    // Until the sender has been heard it may not have started yet; once it
    // has, it is asked again only after a block's time.
    setDeadlineMs(m_heard ? m_options.answerTimeoutMs : m_options.startIntervalMs);
}

void XymodemReceiver::receive(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *end = p + bytes.size();
    // Bytes left in the chunk after a failure or the final success are dropped.
    while (p < end && !isFinished()) {
        switch (m_state) {
        case State::InBlock: {
            // Takes only what the block still lacks, so bytes after its end go through the next
            // state in a later pass of the loop.
            const qsizetype take = qMin<qsizetype>(end - p, m_blockLength - m_block.size());
            m_block.append(p, take);
            p += take;
            if (m_block.size() == m_blockLength)
                blockComplete();
            else
                setDeadlineMs(m_options.charTimeoutMs);
            continue;
        }
        case State::Purging:
            // Everything until the line is quiet belongs to the damaged block.
            p = end;
            // Each arrival pushes the quiet deadline back by quietMs but not past m_purgeEndNs, so
            // steady noise cannot keep the receiver purging for more than answerTimeoutMs after
            // the damage.
            if (nowNs() < m_purgeEndNs)
                setDeadlineAtNs(qMin(nowNs() + qint64(m_options.quietMs) * 1000000, m_purgeEndNs));
            continue;
        case State::Question:
            // Block 0 sent again while the owner decides.
            p = end;
            continue;
        case State::Starting:
        case State::WaitBlock: {
            const char c = *p++;
            // Only two CAN bytes in a row cancel; a single CAN followed by anything else is
            // forgotten.
            if (c == CAN) {
                if (m_lastWasCan) {
                    fail(QStringLiteral("Cancelled by the far end"), false);
                    return;
                }
                m_lastWasCan = true;
                continue;
            }
            m_lastWasCan = false;
            if (c == SOH || c == STX) {
                startBlock(c);
            } else if (c == EOT) {
                endOfFile();
            } else if (m_state == State::WaitBlock) {
                // Noise where a block should start: that block is lost.
                damaged(QStringLiteral("Garbled block start"));
            }
            continue;
        }
        }
    }
}

void XymodemReceiver::startBlock(char first)
{
    m_block.clear();
    m_block.append(first);
    // Start byte, number and complement, data, then one checksum byte or two CRC bytes: STX with
    // CRC gives 3 + 1024 + 2 = 1029.
    m_blockLength = 3 + (first == STX ? longBlock : shortBlock) + (m_crc ? 2 : 1);
    m_block.reserve(m_blockLength);
    m_state = State::InBlock;
    setDeadlineMs(m_options.charTimeoutMs);
}

void XymodemReceiver::blockComplete()
{
    const quint8 number = quint8(m_block[1]);
    const quint8 complement = quint8(m_block[2]);
    const qsizetype size = m_blockLength - 3 - (m_crc ? 2 : 1);
    const QByteArrayView data = QByteArrayView(m_block).sliced(3, size);
    const QByteArrayView check = QByteArrayView(m_block).sliced(3 + size);
    // A number and its complement always XOR to 0xFF: block 1 comes with 0xFE.
    if (quint8(number ^ complement) != 0xFF) {
        damaged(QStringLiteral("Garbled block number"));
        return;
    }
    const bool good = m_crc ? ProtocolCrc::crc16(data) == quint16((quint8(check[0]) << 8) | quint8(check[1]))
                            : ProtocolCrc::checksum(data) == quint8(check[0]);
    if (!good) {
        damaged(m_crc ? QStringLiteral("Bad CRC in block %1").arg(number) : QStringLiteral("Bad checksum in block %1").arg(number));
        return;
    }
    // A good block resets the run of errors and forgets a first EOT that was refused.
    m_errorsInRow = 0;
    m_eotSeen = false;
    m_heard = true;
    if (m_wantHeader) {
        if (number == 0) {
            takeHeader(data);
        } else if (m_gotBlock && number == m_lastNumber) {
            // The last block of the file before, sent again.
            if (!streaming())
                sendByte(ACK);
            // waitForBlock sets the block deadline, and the state is then put back to Starting, so
            // a timeout sends the start request again rather than NAK.
            waitForBlock();
            m_state = State::Starting;
        } else {
            fail(QStringLiteral("Block %1 came where block 0 was due").arg(number), true);
        }
        return;
    }
    takeData(number, data);
}

void XymodemReceiver::takeHeader(QByteArrayView data)
{
    const FileOffer header = FileOffer::parse(data);
    // An empty name in block 0 marks the end of the batch.
    if (header.name.isEmpty()) {
        // The empty block 0 ends the batch.
        if (!streaming())
            sendByte(ACK);
        succeed();
        return;
    }
    m_name = plainFileName(header.name);
    m_size = header.size;
    m_modified = header.modified;
    m_received = 0;
    m_skipping = false;
    // No entry opens a new file; a negative size means something other than a file holds the name,
    // so an unused name is taken; otherwise the owner is asked, with no deadline, so the receiver
    // waits for answer() as long as it takes.
    const std::optional<qint64> existing = m_folder.existingSize(m_name);
    if (!existing) {
        openOffered(m_name, ReceiveFolder::Open::New);
    } else if (*existing < 0) {
        // Something that is not a file holds the name: never written through.
        openOffered(m_folder.unusedName(m_name), ReceiveFolder::Open::New);
    } else {
        m_question = ExistingFile{m_name, *existing, m_size};
        m_state = State::Question;
        clearDeadline();
        report({TransferEvent::Kind::Question, m_name, m_size, *existing, false, {}});
    }
}

void XymodemReceiver::answer(ExistingFileAnswer answer)
{
    // Answers outside the Question state, or after the transfer has finished, are ignored.
    if (m_state != State::Question || isFinished())
        return;
    m_question.reset();
    switch (answer) {
    case ExistingFileAnswer::Overwrite:
        openOffered(m_name, ReceiveFolder::Open::Replace);
        return;
    case ExistingFileAnswer::KeepBoth:
        openOffered(m_folder.unusedName(m_name), ReceiveFolder::Open::New);
        return;
    case ExistingFileAnswer::Skip:
        // YMODEM cannot refuse a file: it is received and dropped.
        m_skipping = true;
        openOffered(m_name, ReceiveFolder::Open::New);
        return;
    }
}

void XymodemReceiver::openOffered(const QString &name, ReceiveFolder::Open how)
{
    m_name = name;
    if (!m_skipping) {
        QString error;
        m_file = m_folder.open(name, how, &error);
        if (!m_file) {
            fail(QStringLiteral("Cannot write %1: %2").arg(name, error), true);
            return;
        }
    }
    // Resetting m_lastNumber to 0 makes block 1 the next one expected; block 0 is acknowledged and
    // the start request sent again for the data.
    m_wantHeader = false;
    m_gotBlock = false;
    m_lastNumber = 0;
    fileStarted(name, m_size, 0);
    if (!streaming())
        sendByte(ACK);
    m_state = State::Starting;
    ask();
}

void XymodemReceiver::takeData(quint8 number, QByteArrayView data)
{
    // The block just taken, sent again because the sender missed its ACK: acknowledged and
    // dropped.
    if (m_gotBlock && number == m_lastNumber) {
        if (!streaming())
            sendByte(ACK);
        waitForBlock();
        return;
    }
    if (!m_gotBlock && batch() && number == 0) {
        // Block 0 again: the sender missed its answer.
        sendByte(ACK);
        m_state = State::Starting;
        ask();
        return;
    }
    // Numbers wrap at 256: after block 255 the next due is 0, since quint8(255 + 1) is 0. Any
    // other number fails the transfer.
    if (number != quint8(m_lastNumber + 1)) {
        fail(QStringLiteral("Block %1 came where block %2 was due").arg(number).arg(quint8(m_lastNumber + 1)), true);
        return;
    }
    // With a known size only bytes up to it are kept: a 1000-byte file in 1024-byte blocks keeps
    // 1000 bytes of block 1, and any later block keeps 0.
    qsizetype keep = data.size();
    if (m_size >= 0)
        keep = qMax<qint64>(0, qMin<qint64>(keep, m_size - m_received));
    if (keep > 0 && m_file) {
        const Result written = m_file->write(data.first(keep));
        if (!written.ok()) {
            fail(QStringLiteral("Cannot write %1: %2").arg(m_name, written.error()), true);
            return;
        }
    }
    m_received += keep;
    m_lastNumber = number;
    m_gotBlock = true;
    setBytes(m_received);
    if (!streaming())
        sendByte(ACK);
    waitForBlock();
}

void XymodemReceiver::waitForBlock()
{
    m_state = State::WaitBlock;
    setDeadlineMs(m_options.answerTimeoutMs);
}

void XymodemReceiver::endOfFile()
{
    m_heard = true;
    // An EOT while block 0 is due repeats the one just taken, so it is acknowledged again.
    if (m_wantHeader) {
        // The sender missed the answer to its EOT.
        sendByte(ACK);
        m_state = State::Starting;
        ask();
        return;
    }
    // The first EOT is refused with NAK; a repeat before answerTimeoutMs ends the file. YMODEM-G
    // takes the first one.
    if (!streaming() && !m_eotSeen) {
        m_eotSeen = true;
        sendByte(NAK);
        setDeadlineMs(m_options.answerTimeoutMs);
        return;
    }
    m_eotSeen = false;
    sendByte(ACK);
    if (m_file) {
        const Result done = m_file->complete(m_size, m_modified);
        m_file.reset();
        if (!done.ok()) {
            fail(QStringLiteral("Cannot write %1: %2").arg(m_name, done.error()), false);
            return;
        }
        // The reported size is the bytes received, capped at the declared size when one is known.
        fileEnded(m_name, m_size >= 0 ? qMin(m_size, m_received) : m_received, true);
    } else {
        fileEnded(m_name, m_received, false, QStringLiteral("Skipped"));
    }
    if (!batch()) {
        succeed();
        return;
    }
    // A batch goes back to asking for the next block 0.
    m_wantHeader = true;
    m_state = State::Starting;
    ask();
}

void XymodemReceiver::damaged(const QString &why)
{
    error();
    // YMODEM-G cannot ask for a block again, so any damage ends the transfer.
    if (streaming()) {
        fail(QStringLiteral("%1; a YMODEM-G stream cannot be repaired").arg(why), true);
        return;
    }
    if (tooManyErrors(why))
        return;
    retry(why);
    m_block.clear();
    m_state = State::Purging;
    // Purging ends after quietMs of silence, or answerTimeoutMs after the damage at the latest.
    m_purgeEndNs = nowNs() + qint64(m_options.answerTimeoutMs) * 1000000;
    setDeadlineMs(m_options.quietMs);
}

bool XymodemReceiver::tooManyErrors(const QString &why)
{
    // The run counts up: with retries at 10, the eleventh error in a row fails the transfer.
    if (++m_errorsInRow <= m_options.retries)
        return false;
    fail(QStringLiteral("Gave up after %1 tries: %2").arg(m_options.retries).arg(why), true);
    return true;
}

void XymodemReceiver::purgeDone()
{
    // A block that has not begun to arrive is asked for with the start
    // request; one under way with NAK.
    if ((m_wantHeader || !m_gotBlock) && !m_eotSeen) {
        m_state = State::Starting;
        ask();
        return;
    }
    sendByte(NAK);
    waitForBlock();
}

void XymodemReceiver::timeout()
{
    switch (m_state) {
    case State::Starting:
        // Before the sender is heard each timeout is a start try; with the defaults the transfer
        // fails on the 20th timeout after 3 s between requests.
        if (!m_heard) {
            // Nothing has come yet: keep asking, falling back to the checksum.
            if (++m_startTries >= m_options.startTries) {
                fail(QStringLiteral("No answer from the sender"), true);
                return;
            }
            // XMODEM without the checksum option switches after crcStartTries timeouts: with 3,
            // three 'C' requests go unanswered and the fourth request is NAK.
            if (!batch() && m_crc && !m_options.checksum && m_startTries >= m_options.crcStartTries)
                m_crc = false;
            ask();
            return;
        }
        // Once the sender has been heard, silence while Starting counts as an error toward
        // retries.
        error();
        if (tooManyErrors(QStringLiteral("No block from the sender")))
            return;
        retry(QStringLiteral("No block from the sender"));
        ask();
        return;
    case State::WaitBlock: {
        error();
        if (streaming()) {
            fail(QStringLiteral("The sender stopped sending"), true);
            return;
        }
        // Between blocks, a missing block or a missing second EOT is asked for with NAK.
        const QString why = m_eotSeen ? QStringLiteral("No second end of file") : QStringLiteral("No block from the sender");
        if (tooManyErrors(why))
            return;
        retry(why);
        sendByte(NAK);
        waitForBlock();
        return;
    }
    case State::InBlock:
        // A timeout inside a block means the line is already quiet, so unless damaged() failed the
        // purge is finished at once.
        damaged(QStringLiteral("Block cut short"));
        // The line is already quiet.
        if (m_state == State::Purging)
            purgeDone();
        return;
    case State::Purging:
        purgeDone();
        return;
    // Question has no deadline of its own; nothing is done until answer().
    case State::Question:
        return;
    }
}

QByteArray XymodemReceiver::cancelSequence() const
{
    // Five CAN bytes; this receiver itself treats two in a row as a cancel.
    return QByteArray(5, CAN);
}

void XymodemReceiver::stopFiles(const QString &reason)
{
    if (m_file) {
        // The partial file is kept and its size reported; with no open file, as between YMODEM
        // files or while skipping, nothing is reported.
        m_file->keepPartial();
        const qint64 kept = m_file->size();
        m_file.reset();
        fileEnded(m_name, kept, false, reason);
    }
}
