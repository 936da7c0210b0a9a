#include "transfer/ui/frmcancelsend.h"

#include "base/ui/fonts.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

frmCancelSend::frmCancelSend(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("frmCancelSend"));
    setWindowTitle(QStringLiteral("Velmora"));
    setModal(false);
    setFixedSize(clientWidth, clientHeight);

    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("Label1"));
    m_label->setGeometry(8, 8, 329, 33);
    m_label->setWordWrap(true);
    m_label->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    // The bar carries its own figures, so the window grows only by its height.
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("prgSent"));
    m_bar->setGeometry(8, 46, 329, 20);
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(true);
    m_bar->setAlignment(Qt::AlignCenter);

    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("Command1"));
    m_cancel->setGeometry(144, 76, 65, 25);
    m_cancel->setDefault(false);
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        m_sending = false;
        emit cancelRequested();
    });
}

void frmCancelSend::startSend(const QString &path, qint64 total)
{
    m_label->setText(labelText(path));
    m_label->setToolTip(path);
    setProgress(0, total, 0.0);
    m_sending = true;
    show();
    raise();
    activateWindow();
}

// "Transmitting Text File - " and the path, with a path too long for the
// label's two lines shortened in the middle, so that its start and its end,
// where the file's name is, stay in view.
QString frmCancelSend::labelText(const QString &path) const
{
    const QString prefix = QStringLiteral("Transmitting Text File - ");
    const int flags = int(m_label->alignment()) | Qt::TextWordWrap;
    const QFontMetrics metrics(m_label->font());
    QString shown = path;
    for (int width = metrics.horizontalAdvance(path);
         width > 0 && !textFits(m_label->font(), m_label->contentsRect(), flags, prefix + shown);
         width -= metrics.averageCharWidth())
        shown = metrics.elidedText(path, Qt::ElideMiddle, width);
    return prefix + shown;
}

void frmCancelSend::setProgress(qint64 sent, qint64 total, double bytesPerSecond)
{
    // Per mille, so that files past the range of int still fill the bar.
    m_bar->setValue(total > 0 ? int(sent * 1000 / total) : 1000);
    const QLocale locale;
    m_bar->setFormat(QStringLiteral("%1 of %2 bytes, %3 bytes/s")
                         .arg(locale.toString(sent), locale.toString(total), locale.toString(qRound64(bytesPerSecond))));
}

void frmCancelSend::finishSend()
{
    m_sending = false;
    hide();
}

void frmCancelSend::reject()
{
    m_cancel->click();
}

void frmCancelSend::closeEvent(QCloseEvent *event)
{
    event->ignore();
    m_cancel->click();
}

void frmCancelSend::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || isActiveWindow() || !m_sending || m_retakeQueued)
        return;
    // Taken back from the event loop, not from inside the activation change
    // that is still being handled.
    m_retakeQueued = true;
    QTimer::singleShot(0, this, &frmCancelSend::retakeActivation);
}

void frmCancelSend::retakeActivation()
{
    m_retakeQueued = false;
    // Only from another window of the program, and never from a modal box:
    // its answer is needed before anything else can go on.
    QWidget *active = QApplication::activeWindow();
    if (!m_sending || !isVisible() || isActiveWindow() || !active || QApplication::activeModalWidget())
        return;
    raise();
    activateWindow();
}
