/*
 * Starts and follows protocol file transfers. User commands, and a ZMODEM start detected in
 * received data, lead to run(), which builds a TransferRunner around an engine and wires its
 * signals to tap records, announcements and the final report. While a transfer runs, take() hands
 * every received block to the runner instead of the panes. The runner, engine, folder and disk
 * source are owned here, and each is reset before what it refers to is replaced. The auto-receive
 * choice and the download folder persist in the settings store.
 */
#include "transfer/protocoltransfers.h"

#include "base/failurereport.h"
#include "base/prompts.h"
#include "base/settingsstore.h"
#include "serial/serialport.h"
#include "transfer/disksource.h"
#include "transfer/downloadfolder.h"
#include "transfer/linetraffic.h"
#include "transfer/plainfilename.h"
#include "transfer/transferengine.h"
#include "transfer/transferprompts.h"

#include <QDir>
#include <QTimer>

namespace {

const QString autoReceiveKey = QStringLiteral("Options/AutoReceive");
const QString downloadFolderKey = QStringLiteral("Options/DownloadFolder");

} // namespace

ProtocolTransfers::ProtocolTransfers(LineTraffic &traffic, Clock &clock, Prompts &prompts, TransferPrompts &ask,
                                     SettingsStore &store, const QString &defaultFolder, QObject *parent)
    : QObject(parent),
      m_traffic(traffic),
      m_clock(clock),
      m_prompts(prompts),
      m_ask(ask),
      m_store(store),
      m_downloadFolder(defaultFolder)
{
}

ProtocolTransfers::~ProtocolTransfers()
{
    // A transfer still running when the program ends cancels the far end.
    if (isBusy()) {
        // Disconnected first, so nothing the cancel emits reaches this object while it is being
        // destroyed.
        m_runner->disconnect(this);
        m_runner->cancel();
    }
}

void ProtocolTransfers::restore()
{
    // A stored value other than True or False, in any case, leaves the current choice; an empty
    // folder keeps the constructor's default.
    const QString on = m_store.text(autoReceiveKey);
    if (on.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        m_autoReceive = true;
    else if (on.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        m_autoReceive = false;
    const QString folder = m_store.text(downloadFolderKey);
    if (!folder.isEmpty())
        m_downloadFolder = folder;
}

void ProtocolTransfers::setAutoReceive(bool on)
{
    m_autoReceive = on;
    // Detection starts over, so a partly matched start is not completed under the new setting.
    m_detector.reset();
    m_store.setText(autoReceiveKey, on ? QStringLiteral("True") : QStringLiteral("False"));
    if (!m_store.write())
        reportFailure(m_prompts, QStringLiteral("The choice \"Receive Automatically\" could not be written to %1.")
                                     .arg(m_store.fileName()));
}

void ProtocolTransfers::sendWithProtocol()
{
    if (isBusy())
        return;
    if (const std::optional<SendChoice> choice = m_ask.chooseSend())
        (void)startSend(*choice);
}

void ProtocolTransfers::receiveWithProtocol()
{
    if (isBusy())
        return;
    if (const std::optional<ReceiveChoice> choice = m_ask.chooseReceive(m_downloadFolder))
        (void)startReceive(*choice);
}

bool ProtocolTransfers::startSend(const SendChoice &choice)
{
    if (isBusy() || choice.files.isEmpty())
        return false;
    m_runner.reset();
    m_source = std::make_unique<DiskSource>(choice.files);
    return run(makeSender(choice.protocol, m_clock, *m_source), false);
}

bool ProtocolTransfers::openFolder(const QString &path)
{
    m_runner.reset();
    m_engine.reset();
    m_folder = std::make_unique<DownloadFolder>(path);
    if (!m_folder->isValid()) {
        reportFailure(m_prompts, QStringLiteral("Files cannot be received into %1: %2").arg(path, m_folder->error()));
        return false;
    }
    return true;
}

bool ProtocolTransfers::startReceive(const ReceiveChoice &choice)
{
    if (isBusy() || !openFolder(choice.folder))
        return false;
    if (choice.folder != m_downloadFolder) {
        m_downloadFolder = choice.folder;
        m_store.setText(downloadFolderKey, choice.folder);
        if (!m_store.write())
            reportFailure(m_prompts, QStringLiteral("The download folder could not be written to %1.").arg(m_store.fileName()));
    }
    QString name;
    ReceiveFolder::Open how = ReceiveFolder::Open::New;
    // Only for protocols that carry no file name: the user's name is made plain and checked
    // against the folder before the run.
    if (!protocolNamesFiles(choice.protocol)) {
        name = plainFileName(choice.fileName.toUtf8());
        if (const std::optional<qint64> size = m_folder->existingSize(name)) {
            switch (m_ask.existingFile({name, *size, -1})) {
            case ExistingFileAnswer::Overwrite:
                how = ReceiveFolder::Open::Replace;
                break;
            case ExistingFileAnswer::KeepBoth:
                // KeepBoth takes a name not yet used in the folder; Skip starts nothing and
                // returns false.
                name = m_folder->unusedName(name);
                break;
            case ExistingFileAnswer::Skip:
                return false;
            }
        }
    }
    return run(makeReceiver(choice.protocol, m_clock, *m_folder, name, how), false);
}

bool ProtocolTransfers::run(std::unique_ptr<TransferEngine> engine, bool automatic)
{
    m_runner.reset();
    m_engine = std::move(engine);
    // With a closed port no runner is made, so nothing starts and nothing is announced.
    if (!m_traffic.port().portOpen()) {
        reportFailure(m_prompts, QStringLiteral("Open the port before a file transfer."));
        return false;
    }
    m_automatic = automatic;
    m_runner = std::make_unique<TransferRunner>(m_traffic, m_clock, *m_engine);
    connect(m_runner.get(), &TransferRunner::progressed, this, &ProtocolTransfers::progressed);
    // Questions are asked once the block under way is done with.
    connect(m_runner.get(), &TransferRunner::question, this, &ProtocolTransfers::answerQuestion, Qt::QueuedConnection);
    connect(m_runner.get(), &TransferRunner::finished, this, &ProtocolTransfers::ended);
    // The file and its size are remembered, so later retries and an incomplete end can name them.
    connect(m_runner.get(), &TransferRunner::fileStarted, this, [this](const QString &file, qint64 size) {
        m_file = file;
        m_fileSize = size;
        record(TransferStep::Step::Start, file, QString());
    });
    connect(m_runner.get(), &TransferRunner::retried, this,
            [this](const QString &why) { record(TransferStep::Step::Retry, m_file, why); });
    connect(m_runner.get(), &TransferRunner::fileEnded, this,
            [this](const QString &file, qint64 bytes, bool complete, const QString &why) {
                record(TransferStep::Step::End, file, complete ? QString() : why);
                // Cleared at each file end, so m_stopped describes only the last file, and only
                // when that file did not complete.
                m_stopped = {};
                if (!complete)
                    m_stopped = {file, bytes, m_fileSize, why};
            });
    // Reset before the runner starts, so nothing from an earlier transfer reaches this one's
    // records or report.
    m_file.clear();
    m_fileSize = -1;
    m_stopped = {};
    // The transfer's own start is recorded without a file; each file's start follows later with
    // its name.
    record(TransferStep::Step::Start, QString(), QString());
    emit busyChanged(true);
    emit started(m_engine->protocolName(), m_engine->isSender());
    const QString line = QStringLiteral("[%1 %2 started]").arg(m_engine->protocolName(), direction());
    // A start found in the received stream is announced after the text that
    // came before it in the same block, which the panes get first.
    if (automatic)
        QTimer::singleShot(0, this, [this, line] { emit announced(line); });
    else
        emit announced(line);
    m_runner->start();
    return true;
}

QString ProtocolTransfers::direction() const
{
    return m_engine && m_engine->isSender() ? QStringLiteral("send") : QStringLiteral("receive");
}

void ProtocolTransfers::answerQuestion(const ExistingFile &file)
{
    // A question queued before the transfer ended is dropped.
    if (!isBusy())
        return;
    // Receiving by itself never asks: it keeps both.
    const ExistingFileAnswer answer = m_automatic ? ExistingFileAnswer::KeepBoth : m_ask.existingFile(file);
    // Checked again, for a transfer that ended while the question was asked.
    if (isBusy())
        m_runner->answer(answer);
}

void ProtocolTransfers::cancel()
{
    if (isBusy())
        m_runner->cancel();
}

void ProtocolTransfers::record(TransferStep::Step step, const QString &file, const QString &reason)
{
    // Needs m_engine: every caller runs after run() has set it.
    m_traffic.tap()->transfer({step, m_engine->protocolName(), file, reason});
}

void ProtocolTransfers::ended(const TransferOutcome &outcome, bool portLost)
{
    // A start half matched before the transfer is forgotten.
    m_detector.reset();
    record(TransferStep::Step::End, QString(), outcome.ok ? QString() : outcome.reason);
    const QString protocol = m_engine->protocolName();
    if (outcome.ok)
        emit announced(QStringLiteral("[%1 %2 ended: %3 file(s)]").arg(protocol, direction()).arg(outcome.filesCompleted));
    else
        emit announced(QStringLiteral("[%1 %2 stopped: %3]").arg(protocol, direction(), outcome.reason));
    emit finished(outcome);
    emit busyChanged(false);
    // The port's loss is told by the port; the user's own Cancel needs no word.
    if (!outcome.ok && !portLost && outcome.reason != QLatin1String("Cancelled")) {
        QString text = QStringLiteral("The %1 %2 stopped: %3").arg(protocol, direction(), outcome.reason);
        // A receive that stopped in a file says what of it is on disk.
        if (!m_engine->isSender() && m_folder && !m_stopped.file.isEmpty() && m_stopped.why == outcome.reason) {
            const QString where = QDir(m_folder->path()).filePath(m_stopped.file);
            // A size of -1, when fileStarted gave none, leaves out the "of N bytes" part.
            text += m_stopped.size >= 0
                        ? QStringLiteral(". %1 of %2 bytes of %3 were kept in %4.")
                              .arg(m_stopped.bytes).arg(m_stopped.size).arg(m_stopped.file, where)
                        : QStringLiteral(". %1 bytes of %2 were kept in %3.").arg(m_stopped.bytes).arg(m_stopped.file, where);
        }
        // Deferred to the event loop, so the warning opens only after this handler and the signals
        // above have returned.
        QTimer::singleShot(0, this, [this, text] { reportFailure(m_prompts, text); });
    }
}

QByteArray ProtocolTransfers::take(const QByteArray &block)
{
    // While busy, the panes get nothing: every block belongs to the transfer.
    if (isBusy()) {
        m_runner->received(block);
        return QByteArray();
    }
    if (!m_autoReceive)
        return block;
    qsizetype end = 0;
    const ZmodemDetector::Start start = m_detector.feed(block, &end);
    if (start == ZmodemDetector::Start::FarSender) {
        m_detector.reset();
        const QByteArray text = ZmodemDetector::startText(start);
        // end lies just past the matched start text, so the start began text.size() bytes earlier,
        // or at 0 when part of it came in an earlier block. With a 5-byte start ending at 12,
        // startAt is 7.
        const qsizetype startAt = qMax<qsizetype>(0, end - text.size());
        // If the folder cannot be opened or no run starts, the whole block goes to the panes.
        if (!openFolder(m_downloadFolder)
            || !run(makeReceiver(TransferProtocol::Zmodem, m_clock, *m_folder), true))
            return block;
        // The start is the transfer's; what came before it is the panes'.
        if (isBusy())
            m_runner->received(text + block.mid(end));
        return block.left(startAt);
    }
    // m_offerQueued keeps repeated starts from queueing more than one offer.
    if (start == ZmodemDetector::Start::FarReceiver && !m_offerQueued) {
        m_detector.reset();
        m_offerQueued = true;
        // Deferred, so this block reaches the panes before the user is asked.
        QTimer::singleShot(0, this, &ProtocolTransfers::offerSend);
    }
    return block;
}

// A far end's rz waits: the user is asked what to send.
void ProtocolTransfers::offerSend()
{
    m_offerQueued = false;
    // Checked again: a transfer may have started, or automatic receiving been turned off, since
    // the offer was queued.
    if (isBusy() || !m_autoReceive)
        return;
    if (std::optional<SendChoice> choice = m_ask.chooseSend())
        (void)startSend(*choice);
}
