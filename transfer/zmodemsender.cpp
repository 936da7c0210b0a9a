/*
 * Runs the sending side of a ZMODEM session as a state machine: begin() wakes the far end with
 * ZRQINIT, takeInit() reads the receiver's ZRINIT, an optional ZSINIT asks for escaping,
 * nextFile() offers each file of OutgoingFiles in turn, and ZFIN closes the session. After the
 * receiver's ZRPOS, data leaves through produce(room), which writes while canProduce() holds and
 * picks each subpacket's end from the window and the receiver's buffer. m_pos is the next byte to
 * send, m_acked the highest acknowledged and m_sentTop the furthest ever sent; restart() moves
 * m_pos back on ZRPOS. File bytes come through one read-ahead buffer in readAt(), and m_tries with
 * tooManyTries() bounds each step's failures.
 */
#include "transfer/zmodemsender.h"

#include "transfer/fileoffer.h"
#include "transfer/protocolcrc.h"

using namespace Zmodem;

namespace {
// Smallest read from the source; readAt() keeps one such block so that subpackets inside it need
// no new read.
constexpr qsizetype readAhead = 65536;
} // namespace

ZmodemSender::ZmodemSender(Clock &clock, OutgoingFiles &source, const ZmodemOptions &options)
    : TransferEngine(clock), m_source(source), m_options(options)
{
    // E.g. a subpacket size of 20000 becomes 8192 and one of 10 becomes 32.
    m_options.subpacketSize = qBound(32, m_options.subpacketSize, maxSubpacket);
    // The option turns escaping on from the start; ZRINIT's ESCCTL may add it later, and nothing
    // turns it off.
    m_encoder.setEscapeControls(m_options.escapeControls);
}

void ZmodemSender::sendHex(const Header &header)
{
    send(ZmodemEncoder::hexHeader(header));
}

void ZmodemSender::sendBinary(const Header &header)
{
    QByteArray out;
    // Binary headers use CRC-32 only once takeInit() found both ends willing.
    m_encoder.binaryHeader(out, header, m_crc32);
    send(out);
}

void ZmodemSender::begin()
{
    // "rz" and CR start a receiver at a shell on the far end.
    send("rz\r");
    // The first ZRQINIT counts as try 1, which the Start timeout's limit includes.
    sendHex(Header::at(ZRQINIT, 0));
    m_tries = 1;
    m_state = State::Start;
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemSender::receive(QByteArrayView bytes)
{
    m_decoder.feed(bytes, *this);
}

bool ZmodemSender::tooManyTries(const QString &why)
{
    // With retries 10, the eleventh call fails the session; callers reset m_tries when a step
    // succeeds.
    if (++m_tries <= m_options.retries)
        return false;
    fail(QStringLiteral("Gave up after %1 tries: %2").arg(m_options.retries).arg(why), true);
    return true;
}

void ZmodemSender::header(const Header &h)
{
    if (isFinished())
        return;
    // These headers end the session in any state.
    switch (h.type) {
    case ZCAN:
        fail(QStringLiteral("Cancelled by the far end"), false);
        return;
    case ZABORT:
        fail(QStringLiteral("The receiver ended the transfer"), false);
        return;
    case ZFERR:
        fail(QStringLiteral("The receiver could not write the file"), false);
        return;
    default:
        break;
    }

    switch (m_state) {
    case State::Start:
        // Only ZRINIT moves on; ZCHALLENGE is answered by echoing its number in ZACK, and ZRQINIT
        // means both ends are sending.
        if (h.type == ZRINIT)
            takeInit(h);
        else if (h.type == ZCHALLENGE)
            sendHex(Header::at(ZACK, h.position()));
        else if (h.type == ZRQINIT)
            fail(QStringLiteral("The far end is sending too"), true);
        return;
    case State::Sinit:
        // ZACK confirms ZSINIT and offering begins; ZNAK resends ZSINIT within the retry limit.
        if (h.type == ZACK) {
            m_tries = 0;
            nextFile();
        } else if (h.type == ZNAK) {
            error();
            if (!tooManyTries(QStringLiteral("ZSINIT was not received")))
                sendSinit();
        }
        return;
    case State::Offer:
        switch (h.type) {
        case ZRPOS:
            // ZRPOS accepts the offer and names where data starts, 0 or a resume point.
            startData(h.position());
            return;
        case ZSKIP:
            // A file skipped at the offer is reported with 0 bytes and closed before the next is
            // opened.
            fileEnded(name(), 0, false, QStringLiteral("Skipped by the receiver"));
            m_source.close();
            m_fileOpen = false;
            nextFile();
            return;
        case ZCRC:
            // The state stays Offer, so the receiver can still answer with ZRPOS or ZSKIP after
            // the CRC.
            answerCrc(h.position());
            return;
        // With timeoutMs 10000 the limit is 1 s; a ZRINIT later than that falls through and
        // resends the offer as ZNAK does.
        case ZRINIT:
            // A ZRINIT sent before our offer arrived asks for nothing; one
            // sent after a wait means the offer was lost.
            if (nowNs() - m_offerSentNs < qint64(m_options.timeoutMs) * 1000000 / 10)
                return;
            [[fallthrough]];
        case ZNAK:
            error();
            if (!tooManyTries(QStringLiteral("The offer of %1 was not received").arg(name()))) {
                retry(QStringLiteral("The offer of %1 was not received").arg(name()));
                offer();
            }
            return;
        case ZFIN:
            fail(QStringLiteral("The receiver ended the session"), false);
            return;
        default:
            return;
        }
    case State::Data:
    case State::WaitAck:
    case State::Eof:
        switch (h.type) {
        case ZRPOS:
            restart(h.position(), QStringLiteral("The receiver asked for byte %1 again").arg(h.position()));
            return;
        case ZACK:
            // An acknowledgement counts only if it moves m_acked forward and names nothing past
            // m_pos; e.g. with m_acked 2048 and m_pos 8192, ZACK 1024 or 9000 changes nothing.
            if (qint64(h.position()) <= m_pos && qint64(h.position()) > m_acked) {
                m_acked = h.position();
                m_tries = 0;
            }
            // A ZCRCW wait ends only when everything sent is acknowledged; the frame was already
            // closed, so the next produce() opens a new ZDATA.
            if (m_state == State::WaitAck && m_acked == m_pos) {
                m_frameOpen = false;
                m_sinceWait = 0;
                m_state = State::Data;
            }
            // Once the window has room no deadline runs; produce() sets one when it has to wait
            // again.
            if (canProduce())
                clearDeadline();
            return;
        case ZSKIP:
            // Skipping mid-file reports only the bytes the receiver acknowledged.
            fileEnded(name(), m_acked, false, QStringLiteral("Skipped by the receiver"));
            m_source.close();
            m_fileOpen = false;
            nextFile();
            return;
        case ZRINIT:
            // ZRINIT after ZEOF confirms the whole file; before ZEOF it is ignored.
            if (m_state == State::Eof) {
                fileEnded(name(), m_file.size, true);
                m_source.close();
                m_fileOpen = false;
                nextFile();
            }
            return;
        case ZCRC:
            answerCrc(h.position());
            return;
        case ZFIN:
            fail(QStringLiteral("The receiver ended the session"), false);
            return;
        default:
            return;
        }
    case State::Fin:
        if (h.type == ZFIN) {
            // The receiver's ZFIN is answered with "OO" and the session succeeds.
            send("OO");
            succeed();
        }
        return;
    }
}

void ZmodemSender::data(QByteArrayView, char)
{
    // A receiver sends no data.
}

void ZmodemSender::damaged(const QString &)
{
    // Damaged input only counts as an error; the timeouts resend whatever went unanswered.
    error();
}

void ZmodemSender::aborted()
{
    if (!isFinished())
        fail(QStringLiteral("Cancelled by the far end"), false);
}

void ZmodemSender::takeInit(const Header &h)
{
    // CRC-32 needs both the option and the receiver's CANFC32.
    m_crc32 = m_options.crc32 && (h.zf0() & CANFC32);
    if (h.zf0() & ESCCTL)
        m_encoder.setEscapeControls(true);
    // ZP0 and ZP1 carry the receiver's buffer size, low byte first.
    m_receiverBuffer = h.bytes[0] | h.bytes[1] << 8;
    // A receiver that cannot listen while it writes takes one subpacket at a time.
    if (!(h.zf0() & CANFDX) && m_receiverBuffer == 0)
        m_receiverBuffer = m_options.subpacketSize;
    // A buffer also limits the subpacket: e.g. a buffer of 512 with subpacket 1024 gives 512, and
    // a buffer of 16 gives 32.
    if (m_receiverBuffer > 0)
        m_options.subpacketSize = qBound(32, m_receiverBuffer, m_options.subpacketSize);
    m_tries = 0;
    if (m_options.escapeControls && !(h.zf0() & ESCCTL)) {
        // Ask the receiver to escape its control characters as well.
        sendSinit();
        return;
    }
    nextFile();
}

void ZmodemSender::sendSinit()
{
    // The state is set first so that the following ZACK or ZNAK is read as the answer to ZSINIT.
    m_state = State::Sinit;
    sendHex(Header::flags(ZSINIT, TESCCTL));
    QByteArray out;
    // The subpacket is a lone NUL, an empty attention string, and always uses CRC-16.
    m_encoder.subpacket(out, QByteArray(1, '\0'), ZCRCW, false);
    send(out);
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemSender::nextFile()
{
    // Each file starts with a fresh try count.
    m_tries = 0;
    const int next = m_fileIndex + 1;
    // Past the last file the session moves to Fin and sends ZFIN.
    if (next >= m_source.fileCount()) {
        m_state = State::Fin;
        sendHex(Header::at(ZFIN, 0));
        setDeadlineMs(m_options.timeoutMs);
        return;
    }
    m_fileIndex = next;
    m_file = {};
    const Result opened = m_source.open(next, &m_file);
    if (!opened.ok()) {
        fail(QStringLiteral("Cannot read the file: %1").arg(opened.error()), true);
        return;
    }
    m_fileOpen = true;
    m_buffer.clear();
    m_bufferStart = 0;
    // Buffer and counters restart at 0; startData() later moves them to the position the receiver
    // asks for.
    m_pos = m_acked = m_sentTop = 0;
    offer();
}

void ZmodemSender::offer()
{
    m_state = State::Offer;
    // ZF0 carries ZCRESUM when resume is set, otherwise ZCBIN.
    sendBinary(Header::flags(ZFILE, m_options.resume ? ZCRESUM : ZCBIN));
    QByteArray out;
    // The offer text also gets the count of files left, this one included: 3 for the first of
    // three files.
    m_encoder.subpacket(out, fileOfferText(m_file, m_source.fileCount() - m_fileIndex), ZCRCW, m_crc32);
    send(out);
    // The send time lets a ZRINIT arriving soon after be told apart from one that means the offer
    // was lost.
    m_offerSentNs = nowNs();
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemSender::answerCrc(quint32 length)
{
    // A length of 0 or beyond the file covers the whole file; e.g. 400 on a 1000-byte file sums
    // bytes 0 to 399.
    qint64 count = length == 0 || qint64(length) > m_file.size ? m_file.size : qint64(length);
    // CRC-32 starts from all ones and is complemented when sent.
    quint32 running = 0xFFFFFFFFu;
    for (qint64 at = 0; at < count;) {
        QByteArrayView chunk;
        // A failed read has already failed the session, so no answer goes out.
        if (!readAt(at, qsizetype(qMin<qint64>(readAhead, count - at)), &chunk))
            return;
        // A file shorter than expected ends the sum early instead of looping.
        if (chunk.isEmpty())
            break;
        running = ProtocolCrc::crc32Update(chunk, running);
        at += chunk.size();
    }
    sendBinary(Header::at(ZCRC, ~running));
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemSender::startData(qint64 position)
{
    // A position past the end is pulled back to the file's size.
    if (position > m_file.size)
        position = m_file.size;
    fileStarted(name(), m_file.size, position);
    m_tries = 0;
    // Bytes before the asked position count as acknowledged and as already sent.
    m_pos = m_acked = m_sentTop = m_lastRestart = position;
    m_frameOpen = false;
    m_sinceQuery = m_sinceWait = 0;
    // When nothing is left to send, e.g. the receiver holds the whole file, ZEOF follows at once.
    if (m_pos >= m_file.size) {
        sendEof();
        return;
    }
    m_state = State::Data;
    // No deadline while data flows; produce() sets one when it must wait.
    clearDeadline();
}

void ZmodemSender::restart(qint64 position, const QString &why)
{
    // A request beyond anything sent ends the session.
    if (position > m_sentTop) {
        fail(QStringLiteral("The receiver asked for byte %1, past what was sent").arg(position), true);
        return;
    }
    error();
    // A request further on than the last one shows the data getting
    // through: only requests that make no headway count toward giving up.
    if (position > m_lastRestart)
        m_tries = 0;
    // E.g. after a request at 4096, two more at 4096 raise m_tries to 3, while one at 6144 sets it
    // back to 1.
    m_lastRestart = position;
    if (tooManyTries(why))
        return;
    retry(why);
    if (m_frameOpen && m_state == State::Data) {
        // End the frame under way before the new one begins.
        QByteArray out;
        m_encoder.subpacket(out, QByteArrayView(), ZCRCE, m_crc32);
        send(out);
    }
    // Everything before the asked position counts as acknowledged, and the progress shown moves
    // back to it.
    m_pos = m_acked = position;
    m_frameOpen = false;
    m_sinceQuery = m_sinceWait = 0;
    setBytes(m_pos);
    // A request at the file's end sends ZEOF again.
    if (m_pos >= m_file.size) {
        sendEof();
        return;
    }
    m_state = State::Data;
    clearDeadline();
}

bool ZmodemSender::readAt(qint64 position, qsizetype size, QByteArrayView *out)
{
    // The buffer is refilled whenever the asked range is not wholly inside it, reading at least
    // readAhead bytes from the asked position; e.g. with bytes 0 to 65535 held, 1024 bytes at
    // 65000 cause a read from 65000.
    if (position < m_bufferStart || position + size > m_bufferStart + m_buffer.size()) {
        const qint64 want = qMax<qint64>(size, readAhead);
        QByteArray chunk;
        const Result read = m_source.read(position, want, &chunk);
        if (!read.ok()) {
            fail(QStringLiteral("Cannot read %1: %2").arg(name(), read.error()), true);
            return false;
        }
        // The new block replaces the old one; only one is kept.
        m_buffer = chunk;
        m_bufferStart = position;
    }
    // Near the end of the file the view may be shorter than asked, or empty.
    const qsizetype from = qsizetype(position - m_bufferStart);
    *out = QByteArrayView(m_buffer).sliced(from, qMin<qsizetype>(size, m_buffer.size() - from));
    return true;
}

bool ZmodemSender::canProduce() const
{
    if (m_state != State::Data)
        return false;
    // With window 32768, data flows while fewer than 32768 bytes are unacknowledged; a window of 0
    // or less never limits.
    return m_options.window <= 0 || m_pos - m_acked < m_options.window;
}

void ZmodemSender::produce(qsizetype room)
{
    QByteArray out;
    // room is a budget of encoded bytes, checked before each subpacket, so the last one can
    // overshoot it.
    while (room > 0 && canProduce() && !isFinished()) {
        if (!m_frameOpen) {
            // The ZDATA header names m_pos, which the receiver checks against its own position.
            m_encoder.binaryHeader(out, Header::at(ZDATA, quint32(m_pos)), m_crc32);
            m_frameOpen = true;
            m_sinceWait = 0;
        }
        QByteArrayView chunk;
        const qsizetype size = qsizetype(qMin<qint64>(m_options.subpacketSize, m_file.size - m_pos));
        if (!readAt(m_pos, size, &chunk))
            return;
        // A short read means the file shrank since it was offered.
        if (chunk.size() < size) {
            fail(QStringLiteral("Cannot read %1: it is shorter than it was").arg(name()), true);
            return;
        }
        const qint64 end = m_pos + chunk.size();
        m_sinceQuery += chunk.size();
        m_sinceWait += chunk.size();
        // The end is chosen in order: ZCRCE for the file's last subpacket, ZCRCW before the
        // receiver's buffer would overflow, ZCRCQ every quarter window or when the window fills,
        // else ZCRCG. E.g. a 4096-byte buffer with 1024-byte subpackets gives ZCRCW on the fourth,
        // and window 32768 gives ZCRCQ every 8192 bytes.
        char frameEnd = ZCRCG;
        if (end >= m_file.size)
            frameEnd = ZCRCE;
        else if (m_receiverBuffer > 0 && m_sinceWait + m_options.subpacketSize > m_receiverBuffer)
            frameEnd = ZCRCW;
        else if (m_options.window > 0 && (m_sinceQuery >= m_options.window / 4 || end - m_acked >= m_options.window))
            frameEnd = ZCRCQ;
        const qsizetype before = out.size();
        m_encoder.subpacket(out, chunk, frameEnd, m_crc32);
        room -= out.size() - before;
        // Bytes below m_sentTop go out a second time and are counted in m_resent.
        if (m_pos < m_sentTop)
            m_resent += qMin(end, m_sentTop) - m_pos;
        m_pos = end;
        m_sentTop = qMax(m_sentTop, m_pos);
        setBytes(m_pos);
        if (frameEnd == ZCRCQ)
            m_sinceQuery = 0;
        // The last subpacket ends both frame and file: what was collected goes out before ZEOF.
        if (frameEnd == ZCRCE) {
            m_frameOpen = false;
            send(out);
            sendEof();
            return;
        }
        // ZCRCW closes the frame and stops production until every byte is acknowledged.
        if (frameEnd == ZCRCW) {
            m_frameOpen = false;
            m_state = State::WaitAck;
            setDeadlineMs(m_options.timeoutMs);
            break;
        }
        if (!canProduce()) {
            // The window is full: wait for an acknowledgement.
            setDeadlineMs(m_options.timeoutMs);
        }
    }
    // Everything produced in one call goes out in a single send.
    send(out);
}

void ZmodemSender::sendEof()
{
    m_state = State::Eof;
    // ZEOF names the file's full size.
    sendBinary(Header::at(ZEOF, quint32(m_file.size)));
    setDeadlineMs(m_options.timeoutMs);
}

void ZmodemSender::timeout()
{
    switch (m_state) {
    // begin() counted the first ZRQINIT, so at most four go out before the session fails.
    case State::Start:
        // More than four ZRQINIT make some receivers stop.
        if (m_tries >= qMin(4, m_options.startTries)) {
            fail(QStringLiteral("No answer from the receiver"), true);
            return;
        }
        ++m_tries;
        sendHex(Header::at(ZRQINIT, 0));
        setDeadlineMs(m_options.timeoutMs);
        return;
    case State::Sinit:
        // ZSINIT goes again until the retries are used up.
        error();
        if (!tooManyTries(QStringLiteral("No answer to ZSINIT")))
            sendSinit();
        return;
    case State::Offer:
        // A silent offer is sent again in full, header and subpacket.
        error();
        if (!tooManyTries(QStringLiteral("No answer to the offer of %1").arg(name()))) {
            retry(QStringLiteral("No answer to the offer of %1").arg(name()));
            offer();
        }
        return;
    case State::Data:
    case State::WaitAck:
        // No acknowledgement. Data goes again only when the receiver asks
        // for it (ZRPOS), so that no more than a window is ever sent twice;
        // an open frame gets an empty ZCRCQ that asks where it stands.
        error();
        if (tooManyTries(QStringLiteral("No acknowledgement from the receiver")))
            return;
        // In WaitAck the ZCRCW already asked for an answer, so only the deadline is renewed.
        if (m_state == State::Data && m_frameOpen) {
            QByteArray out;
            m_encoder.subpacket(out, QByteArrayView(), ZCRCQ, m_crc32);
            send(out);
            m_sinceQuery = 0;
        }
        setDeadlineMs(m_options.timeoutMs);
        return;
    case State::Eof:
        // The end of the file is repeated until ZRINIT confirms it.
        error();
        if (tooManyTries(QStringLiteral("No answer to the end of %1").arg(name())))
            return;
        retry(QStringLiteral("No answer to the end of %1").arg(name()));
        sendEof();
        return;
    // Fin resends ZFIN three times; the fourth silence still counts as success.
    case State::Fin:
        // Every file was taken; the receiver's goodbye went missing.
        if (++m_tries > 3) {
            succeed();
            return;
        }
        sendHex(Header::at(ZFIN, 0));
        setDeadlineMs(m_options.timeoutMs);
        return;
    }
}

QByteArray ZmodemSender::cancelSequence() const
{
    // The same cancel sequence as the receiver's: eight ZDLE bytes, then eight backspaces.
    return QByteArray(8, ZDLE) + QByteArray(8, '\b');
}

void ZmodemSender::stopFiles(const QString &reason)
{
    if (m_fileOpen) {
        // The file is reported ended, with the acknowledged count, only outside the offer stage
        // and once the progress holds a file number; it is closed either way.
        if (m_state != State::Offer && m_progress.fileNumber > 0)
            fileEnded(name(), m_acked, false, reason);
        m_source.close();
        m_fileOpen = false;
    }
}
