#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress window of Send File: names the file, shows how much of it has
// gone out and how fast, and offers Cancel (Escape presses it). It stays above
// other windows and, while a send runs, takes the activation back when
// another window of the program takes it.
class frmCancelSend : public QDialog
{
    Q_OBJECT
public:
    explicit frmCancelSend(QWidget *parent = nullptr);

    // Shows the window for a send of total bytes from path.
    void startSend(const QString &path, qint64 total);
    void setProgress(qint64 sent, qint64 total, double bytesPerSecond);
    // Hides the window; it no longer takes the activation back.
    void finishSend();

    bool isSending() const { return m_sending; }

    static constexpr int clientWidth = 348;
    static constexpr int clientHeight = 108;

signals:
    void cancelRequested();

public slots:
    // Escape and the close box press Cancel rather than closing the window.
    void reject() override;

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QString labelText(const QString &path) const;
    void retakeActivation();

    QLabel *m_label = nullptr;
    QProgressBar *m_bar = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_sending = false;
    bool m_retakeQueued = false;
};
