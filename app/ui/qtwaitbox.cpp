/*
 * Builds the wait dialog on the first showWait and keeps it for reuse; hideWait only hides it, and
 * the destructor deletes it. Rejecting the dialog sets m_cancelled. showWait clears that flag only
 * when the box is not already showing, so a cancel made during a wait survives a change of text.
 */
#include "app/ui/qtwaitbox.h"

#include "base/prompts.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QtWaitBox::~QtWaitBox()
{
    // The QPointer is null if the dialog has already gone with its parent, and deleting null does
    // nothing.
    delete m_dialog.data();
}

void QtWaitBox::showWait(const QString &text)
{
    if (!m_dialog) {
        m_dialog = new QDialog(m_parent);
        m_dialog->setObjectName(QStringLiteral("frmWait"));
        m_dialog->setWindowTitle(applicationTitle());
        m_dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                                 | Qt::MSWindowsFixedSizeDialogHint);
        m_dialog->setWindowModality(Qt::ApplicationModal);
        auto *layout = new QVBoxLayout(m_dialog);
        m_text = new QLabel(m_dialog);
        m_text->setObjectName(QStringLiteral("lblWait"));
        m_text->setWordWrap(true);
        m_text->setMinimumWidth(320);
        layout->addWidget(m_text);
        auto *buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, m_dialog);
        buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cmdCancel"));
        layout->addWidget(buttons);
        // Cancel, Escape and the close box all reject the dialog.
        QObject::connect(buttons, &QDialogButtonBox::rejected, m_dialog, &QDialog::reject);
        QObject::connect(m_dialog, &QDialog::rejected, m_dialog, [this] { m_cancelled = true; });
    }
    if (!m_dialog->isVisible())
        m_cancelled = false;
    m_text->setText(text);
    // A box of fixed size, sized to its text: nothing to resize or maximise.
    m_dialog->setMinimumSize(0, 0);
    m_dialog->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_dialog->adjustSize();
    m_dialog->setFixedSize(m_dialog->size());
    m_dialog->show();
    m_dialog->raise();
}

void QtWaitBox::hideWait()
{
    if (m_dialog)
        m_dialog->hide();
}
