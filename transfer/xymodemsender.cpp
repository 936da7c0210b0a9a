/*
 * Runs one XMODEM or YMODEM send as a state machine. begin() opens the first file and waits,
 * receive() routes each incoming byte by m_state, timeout() handles a missed deadline, and
 * produce() fills the line while streaming. A start request leads straight to data (XMODEM) or to
 * block 0 (YMODEM); data blocks then go out one per ACK, or back to back for YMODEM-G, until EOT.
 * In a batch, fileDone() opens the next file and waits for a new start, and once no file is open
 * the next start gets the empty block 0 that ends the session. m_tries counts failures of the
 * current step and is reset whenever the step advances.
 */
#include "transfer/xymodemsender.h"

#include "base/clock.h"
#include "transfer/xymodemblock.h"

using namespace Xymodem;

XymodemSender::XymodemSender(Clock &clock, OutgoingFiles &source, const XymodemOptions &options)
    : TransferEngine(clock), m_source(source), m_options(options)
{
}

// Falls back to an empty name for a kind outside the four cases.
QString XymodemSender::protocolName() const
{
    switch (m_options.kind) {
    case XymodemOptions::Kind::Xmodem: return QStringLiteral("XMODEM");
    case XymodemOptions::Kind::Xmodem1K: return QStringLiteral("XMODEM-1K");
    case XymodemOptions::Kind::Ymodem: return QStringLiteral("YMODEM");
    case XymodemOptions::Kind::YmodemG: return QStringLiteral("YMODEM-G");
    }
    return QString();
}

bool XymodemSender::batch() const
{
    return m_options.kind == XymodemOptions::Kind::Ymodem || m_options.kind == XymodemOptions::Kind::YmodemG;
}

void XymodemSender::begin()
{
    // An empty source fails only for XMODEM; a YMODEM batch with no files still waits for a start
    // and then sends only the end-of-batch block 0.
    if (m_source.fileCount() < 1 && !batch()) {
        fail(QStringLiteral("No file to send"), false);
        return;
    }
    if (m_source.fileCount() > 0 && !openFile(0))
        return;
    m_state = State::WaitStart;
    // Only this first wait uses startWaitMs; every later wait uses answerTimeoutMs.
    setDeadlineMs(m_options.startWaitMs);
}

bool XymodemSender::openFile(int index)
{
    m_fileIndex = index;
    m_fileOpen = false;
    m_file = {};
    const Result opened = m_source.open(index, &m_file);
    if (!opened.ok()) {
        fail(QStringLiteral("Cannot read the file: %1").arg(opened.error()), true);
        return false;
    }
    m_fileOpen = true;
    // Per-file counters start over; m_number 0 makes the first data block number 1.
    m_offset = 0;
    m_acknowledged = 0;
    m_number = 0;
    m_eotNaks = 0;
    return true;
}

void XymodemSender::receive(QByteArrayView bytes)
{
    for (const char c : bytes) {
        if (isFinished())
            return;
        // Two CAN bytes in a row cancel. m_lastWasCan survives between calls, so the pair may be
        // split across two pieces of input, and any other byte between them resets it.
        if (c == CAN) {
            if (m_lastWasCan) {
                fail(QStringLiteral("Cancelled by the far end"), false);
                return;
            }
            m_lastWasCan = true;
            continue;
        }
        m_lastWasCan = false;
        const bool request = c == WantCrc || c == NAK || c == WantStream;
        switch (m_state) {
        case State::WaitStart:
            if (request)
                onStartRequest(c);
            break;
        case State::WaitDataStart:
            if (request)
                startData();
            break;
        case State::WaitAnswer:
            if (c == ACK) {
                acknowledged();
            } else if (request && c != WantStream) {
                // A request that crossed the block on the line, or was queued
                // with the one it answered, asks for nothing new.
                if (nowNs() >= m_echoUntilNs) {
                    // Only a NAK or 'C' arriving after the echo window set in sendBlock() counts
                    // as a failed block; 'G' is never taken as one.
                    error();
                    resend(QStringLiteral("Block %1 was not received well").arg(m_number));
                }
            }
            break;
        case State::Streaming:
            // YMODEM-G sends no answers, so only CAN matters while streaming.
            break;
        case State::WaitEotAnswer:
            if (c == ACK) {
                fileDone();
            } else if (c == NAK) {
                // A receiver may refuse the first EOT, to tell it from noise.
                if (++m_eotNaks > 1)
                    retry(QStringLiteral("End of file not acknowledged"));
                // The first NAK is not reported as a retry, but every NAK, like every timeout in
                // this state, still counts toward m_tries.
                if (++m_tries > m_options.retries) {
                    fail(QStringLiteral("The receiver did not acknowledge the end of the file"), true);
                    return;
                }
                sendEot();
            }
            break;
        }
    }
}

void XymodemSender::onStartRequest(char c)
{
    if (!m_sawStart) {
        m_sawStart = true;
        // Only the first request fixes the check and mode for the session: 'C' and 'G' both choose
        // CRC-16, NAK the checksum, and 'G' streams only in a batch, so XMODEM takes it like 'C'.
        m_crc = c != NAK;
        m_stream = c == WantStream && batch();
    }
    if (!batch()) {
        fileStarted(name(), m_file.size, 0);
        startData();
        return;
    }
    m_tries = 0;
    if (!m_fileOpen) {
        // All files are done: the empty block 0 ends the batch.
        m_endOfBatch = true;
        OutgoingFileInfo none;
        m_block = block(0, headerData(none, 0), shortBlock, m_crc);
    } else {
        fileStarted(name(), m_file.size, 0);
        // headerData() is given the files still to go, counting this one: 3 files at index 1 gives
        // 2.
        const QByteArray data = headerData(m_file, m_source.fileCount() - m_fileIndex);
        m_block = block(0, data, int(data.size()), m_crc);
    }
    m_blockZero = true;
    m_number = 0;
    m_blockEnd = 0;
    // Streaming sends block 0 without waiting for its ACK, and the end-of-batch block ends the
    // session at once.
    if (m_stream) {
        send(m_block);
        if (m_endOfBatch) {
            succeed();
            return;
        }
        m_state = State::WaitDataStart;
        setDeadlineMs(m_options.answerTimeoutMs);
        return;
    }
    sendBlock(m_block);
}

void XymodemSender::startData()
{
    m_tries = 0;
    if (m_stream) {
        m_state = State::Streaming;
        clearDeadline();
        return;
    }
    // An empty file goes straight to EOT with no data block.
    if (m_offset >= m_file.size) {
        sendEot();
        return;
    }
    sendDataBlock();
}

int XymodemSender::blockSize() const
{
    if (!m_crc || m_options.kind == XymodemOptions::Kind::Xmodem)
        return shortBlock;
    // A long block goes out only while more than 896 bytes remain: 1000 left go in one padded long
    // block, while 896 left go as seven full short blocks.
    return m_file.size - m_offset > 896 ? longBlock : shortBlock;
}

bool XymodemSender::makeDataBlock(QByteArray *out, qint64 *end)
{
    // Nothing is committed here, so a failed read leaves m_block and m_number as they were; the
    // number is m_number + 1 cut to 8 bits, so it wraps from 255 to 0.
    const int size = blockSize();
    QByteArray data;
    const Result read = m_source.read(m_offset, size, &data);
    // An empty read while bytes should remain means the file shrank after it was opened.
    if (!read.ok() || (data.isEmpty() && m_offset < m_file.size)) {
        fail(QStringLiteral("Cannot read %1: %2").arg(name(), read.ok() ? QStringLiteral("it is shorter than it was") : read.error()),
             true);
        return false;
    }
    *out = block(quint8(m_number + 1), data, size, m_crc);
    *end = m_offset + data.size();
    return true;
}

void XymodemSender::sendDataBlock()
{
    QByteArray next;
    qint64 end = 0;
    if (!makeDataBlock(&next, &end))
        return;
    ++m_number;
    m_block = next;
    m_blockEnd = end;
    m_blockZero = false;
    m_offset = end;
    m_tries = 0;
    sendBlock(m_block);
}

void XymodemSender::sendBlock(const QByteArray &bytes)
{
    send(bytes);
    // The echo window: echoMs 100 gives 100,000,000 ns, during which a NAK or 'C' is not held
    // against this block.
    m_echoUntilNs = nowNs() + qint64(m_options.echoMs) * 1000000;
    m_state = State::WaitAnswer;
    setDeadlineMs(m_options.answerTimeoutMs);
}

void XymodemSender::resend(const QString &why)
{
    if (++m_tries > m_options.retries) {
        fail(QStringLiteral("Block %1 failed %2 times").arg(m_number).arg(m_options.retries), true);
        return;
    }
    retry(why);
    sendBlock(m_block);
}

void XymodemSender::produce(qsizetype room)
{
    // Each pass sends a whole block, even one bigger than what is left of room, so room can end
    // below zero.
    while (room > 0 && m_state == State::Streaming && !isFinished()) {
        if (m_offset >= m_file.size) {
            sendEot();
            return;
        }
        QByteArray next;
        qint64 end = 0;
        if (!makeDataBlock(&next, &end))
            return;
        ++m_number;
        m_offset = end;
        // No ACKs come while streaming, so bytes sent are counted as taken.
        m_acknowledged = end;
        setBytes(end);
        send(next);
        room -= next.size();
    }
}

void XymodemSender::sendEot()
{
    sendByte(EOT);
    m_state = State::WaitEotAnswer;
    setDeadlineMs(m_options.answerTimeoutMs);
}

void XymodemSender::acknowledged()
{
    m_tries = 0;
    // An ACK of block 0 does not start the data; the receiver must ask for it with a new request.
    if (m_blockZero) {
        if (m_endOfBatch) {
            succeed();
            return;
        }
        m_state = State::WaitDataStart;
        setDeadlineMs(m_options.answerTimeoutMs);
        return;
    }
    m_acknowledged = m_blockEnd;
    setBytes(m_acknowledged);
    if (m_offset < m_file.size)
        sendDataBlock();
    else
        sendEot();
}

void XymodemSender::fileDone()
{
    fileEnded(name(), m_file.size, true);
    m_source.close();
    m_fileOpen = false;
    if (!batch()) {
        succeed();
        return;
    }
    m_tries = 0;
    // With no file left, m_fileOpen stays false and the next start request gets the end-of-batch
    // block.
    if (m_fileIndex + 1 < m_source.fileCount() && !openFile(m_fileIndex + 1))
        return;
    m_state = State::WaitStart;
    setDeadlineMs(m_options.answerTimeoutMs);
}

void XymodemSender::timeout()
{
    switch (m_state) {
    case State::WaitStart:
        if (!m_sawStart) {
            fail(QStringLiteral("No start from the receiver"), true);
            return;
        }
        // Once a start has been seen, a timeout here sends nothing; it only counts and waits
        // again.
        error();
        if (++m_tries > m_options.retries) {
            fail(QStringLiteral("The receiver stopped answering"), true);
            return;
        }
        setDeadlineMs(m_options.answerTimeoutMs);
        return;
    case State::WaitAnswer:
        error();
        resend(QStringLiteral("No answer to block %1").arg(m_number));
        return;
    case State::WaitDataStart:
        error();
        if (++m_tries > m_options.retries) {
            fail(QStringLiteral("The receiver stopped answering"), true);
            return;
        }
        retry(QStringLiteral("No request for the data"));
        setDeadlineMs(m_options.answerTimeoutMs);
        return;
    case State::Streaming:
        return;
    case State::WaitEotAnswer:
        error();
        if (++m_tries > m_options.retries) {
            fail(QStringLiteral("The receiver did not acknowledge the end of the file"), true);
            return;
        }
        retry(QStringLiteral("No answer to the end of the file"));
        sendEot();
        return;
    }
}

QByteArray XymodemSender::cancelSequence() const
{
    return QByteArray(5, CAN);
}

void XymodemSender::stopFiles(const QString &reason)
{
    // The open file is reported as ended short at m_acknowledged bytes, but not while waiting for
    // a start and not before the progress has a file number.
    if (m_fileOpen && m_progress.fileNumber > 0 && m_state != State::WaitStart)
        fileEnded(name(), m_acknowledged, false, reason);
    if (m_fileOpen)
        m_source.close();
    m_fileOpen = false;
}
