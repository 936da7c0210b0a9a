/*
 * Runs the non-modal, always-on-top progress window of a protocol transfer. startTransfer sets the
 * title and blanks the figures, setStatus fills in the file, a progress bar in tenths of a
 * percent, the bytes, the rate with the time left, and the retries and errors, and finishTransfer
 * hides the window. Cancel, Escape and the close box all end up in one click handler, which emits
 * cancelRequested only while a transfer is running.
 */
#include "transfer/ui/frmtransferprogress.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

frmTransferProgress::frmTransferProgress(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmTransferProgress"));
    setModal(false);
    setMinimumWidth(360);

    auto *layout = new QVBoxLayout(this);
    // Makes a selectable label and adds it to the column in creation order, which is the order the
    // lines are shown in.
    auto label = [&](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(l);
        return l;
    };
    m_file = label("lblFile");
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgTransfer"));
    // The range 0 to 1000 shows progress in tenths of a percent, independent of the file size.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
    m_bytes = label("lblBytes");
    m_rate = label("lblRate");
    m_counts = label("lblCounts");
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    m_cancel->setAutoDefault(false);
    layout->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // The signal is emitted only while running, so a Cancel that arrives after finishTransfer does
    // nothing.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_running)
            emit cancelRequested();
    });
}

void frmTransferProgress::startTransfer(const QString &protocol, bool sending)
{
    setWindowTitle(QStringLiteral("%1 %2").arg(protocol, sending ? QStringLiteral("Send") : QStringLiteral("Receive")));
    m_running = true;
    // Clears the previous transfer's figures. setStatus leaves the file line alone when no file
    // name is known, so the waiting text set next stays until a name arrives.
    setStatus(TransferStatus());
    m_file->setText(QStringLiteral("Waiting for the far end..."));
    show();
    raise();
}

void frmTransferProgress::setStatus(const TransferStatus &status)
{
    const TransferProgress &p = status.progress;
    const QLocale locale;
    if (!p.file.isEmpty())
        m_file->setText(QStringLiteral("File: %1").arg(p.file));
    // Bytes are clamped to the total, so 1500 of 1000 shows a full bar; a total of 0 or less shows
    // an empty bar.
    m_bar->setValue(p.total > 0 ? int(qMin<qint64>(p.bytes, p.total) * 1000 / p.total) : 0);
    // A negative total is shown as a plain byte count without "of".
    m_bytes->setText(p.total >= 0 ? QStringLiteral("%1 of %2 bytes").arg(locale.toString(p.bytes), locale.toString(p.total))
                                  : QStringLiteral("%1 bytes").arg(locale.toString(p.bytes)));
    QString rate = QStringLiteral("%1 bytes/s").arg(locale.toString(qRound64(status.bytesPerSecond)));
    // A negative secondsLeft shows no time left. For example, 125 seconds becomes "2:05 left".
    if (status.secondsLeft >= 0)
        rate += QStringLiteral(", %1:%2 left").arg(status.secondsLeft / 60).arg(status.secondsLeft % 60, 2, 10, QLatin1Char('0'));
    m_rate->setText(rate);
    m_counts->setText(QStringLiteral("Retries: %1   Errors: %2").arg(p.retries).arg(p.errors));
}

void frmTransferProgress::finishTransfer()
{
    m_running = false;
    hide();
}

QString frmTransferProgress::fileText() const { return m_file->text(); }
QString frmTransferProgress::bytesText() const { return m_bytes->text(); }
QString frmTransferProgress::rateText() const { return m_rate->text(); }
QString frmTransferProgress::countsText() const { return m_counts->text(); }

void frmTransferProgress::reject()
{
    m_cancel->click();
}

void frmTransferProgress::closeEvent(QCloseEvent *event)
{
    // The close is refused, so the window stays open until finishTransfer hides it.
    event->ignore();
    m_cancel->click();
}
