#pragma once

#include "transfer/transferrunner.h"

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of a protocol transfer: the protocol and direction,
// the file, its bytes, the rate, the time left, retries and errors, and
// Cancel (Escape and the close box press it). It stays above other windows
// and does not block the main window.
class frmTransferProgress : public QDialog
{
    Q_OBJECT
public:
    explicit frmTransferProgress(QWidget *parent = nullptr);

    void startTransfer(const QString &protocol, bool sending);
    void setStatus(const TransferStatus &status);
    void finishTransfer();

    bool isRunning() const { return m_running; }

    // The texts shown, for tests.
    QString fileText() const;
    QString bytesText() const;
    QString rateText() const;
    QString countsText() const;

signals:
    void cancelRequested();

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_file = nullptr;
    QLabel *m_bytes = nullptr;
    QLabel *m_rate = nullptr;
    QLabel *m_counts = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_running = false;
};
