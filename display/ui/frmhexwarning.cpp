/*
 * Builds a fixed-size warning window about the extra line breaks seen after switching to HEX, with
 * an OK button and a do-not-show-again box. showAndWait shows the window and blocks in a local
 * event loop until it hides. hideEvent emits hidden, which ends that loop, and either control
 * hides the window. dontShowAgain reports the state of the box.
 */
#include "display/ui/frmhexwarning.h"

#include "base/ui/fonts.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>

namespace {

// The application font, bold, at the given point size.
QFont boldUiFont(qreal points)
{
    QFont f = QApplication::font();
    f.setPointSizeF(points);
    f.setBold(true);
    return f;
}

} // namespace

// A window of its own with a title, a system menu and a close button but no minimise or maximise
// buttons, kept at a fixed size on Windows.
frmHexWarning::frmHexWarning(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                          | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmHexWarning"));
    setWindowTitle(QStringLiteral("HEX Warning"));
    setFixedSize(337, 291);

    auto *warning = new QLabel(
        QStringLiteral("When you convert from ASCII to HEX you will see additional line feeds and carriage returns that "
                       "were neither sent during your transmission nor actually sent by the far end.  This is so ASCII "
                       "characters line up between the two windows in relative order of occurrence.  To see only what "
                       "you actually transmitted and received from the far end in HEX, you should operate in HEX "
                       "during the actual transmissions."),
        this);
    warning->setObjectName(QStringLiteral("lblWarning"));
    warning->setGeometry(35, 7, 260, 190);
    warning->setFont(boldUiFont(9.75));
    warning->setWordWrap(true);
    warning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    shrinkFontToFit(warning, warning->contentsRect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, warning->text(),
                    6.75);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("cmdOKClose"));
    ok->setGeometry(133, 210, 78, 36);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QWidget::hide);

    m_dontShowAgain = new QCheckBox(QStringLiteral("Check here if you do not want to see this warning again."), this);
    m_dontShowAgain->setObjectName(QStringLiteral("chkDontShowAgain"));
    m_dontShowAgain->setGeometry(14, 245, 309, 50);
    m_dontShowAgain->setFont(boldUiFont(6.75));
    // Clicking the box, whether checking or unchecking it, closes the window just as OK does.
    connect(m_dontShowAgain, &QCheckBox::clicked, this, &QWidget::hide);
}

bool frmHexWarning::dontShowAgain() const
{
    return m_dontShowAgain->isChecked();
}

void frmHexWarning::showAndWait()
{
    show();
    raise();
    activateWindow();
    setFocus(Qt::ActiveWindowFocusReason);
    // The loop quits only on hidden, so a window that did not become visible would leave it
    // waiting forever.
    if (!isVisible())
        return;
    QEventLoop loop;
    connect(this, &frmHexWarning::hidden, &loop, &QEventLoop::quit);
    // Other events, including the close button, are still handled while the caller waits here.
    loop.exec();
}

void frmHexWarning::hideEvent(QHideEvent *event)
{
    // Any hide, whether by OK, the box or closing the window, passes through here and ends the
    // wait.
    QWidget::hideEvent(event);
    emit hidden();
}
