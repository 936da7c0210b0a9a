/*
 * Wraps Qt's modal dialogs behind the Prompts interface. message maps the Icon and Buttons enums
 * onto a QMessageBox, input shows a fixed-size QInputDialog, and openFile shows a QFileDialog
 * whose filter qtFilter converts. Every prompt first checks m_ending and, once it is set, returns
 * a default answer without showing anything. While its exec runs, each message box is listed in
 * m_open with its text, so retextMessage can change a box already on screen, found by the text it
 * was last given and searched from the innermost box outward.
 */
#include "app/ui/qtprompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QLayout>
#include <QMessageBox>
#include <QRegularExpression>

Prompts::Answer QtPrompts::message(const QString &text, Icon icon, Buttons buttons, const QString &title)
{
    // With the program ending, a lone OK box answers Ok and every other button set answers Cancel,
    // the same result the default case at the end gives.
    if (m_ending)
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    QMessageBox box(m_parent);
    box.setWindowTitle(title);
    // Texts break lines with CR LF; the box shows a plain line break.
    box.setText(QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    switch (icon) {
    case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
    case Icon::Warning: box.setIcon(QMessageBox::Warning); break;
    case Icon::Question: box.setIcon(QMessageBox::Question); break;
    case Icon::Error: box.setIcon(QMessageBox::Critical); break;
    case Icon::Information: box.setIcon(QMessageBox::Information); break;
    }
    QMessageBox::StandardButtons set;
    // The escape button is the one Escape and the close box press: Cancel where there is one,
    // Abort for Abort/Retry/Ignore, OK for a lone OK.
    QMessageBox::StandardButton escape = QMessageBox::NoButton;
    switch (buttons) {
    case Buttons::Ok: set = QMessageBox::Ok; escape = QMessageBox::Ok; break;
    case Buttons::OkCancel: set = QMessageBox::Ok | QMessageBox::Cancel; escape = QMessageBox::Cancel; break;
    case Buttons::AbortRetryIgnore: set = QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore; escape = QMessageBox::Abort; break;
    case Buttons::YesNoCancel: set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel; escape = QMessageBox::Cancel; break;
    case Buttons::RetryCancel: set = QMessageBox::Retry | QMessageBox::Cancel; escape = QMessageBox::Cancel; break;
    }
    box.setStandardButtons(set);
    box.setEscapeButton(escape);
    // The entry is listed before exec so retextMessage can reach the box while its loop runs.
    // Afterwards it is removed by matching the pointer rather than assumed to be last.
    m_open.append({&box, text});
    const int pressed = box.exec();
    for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
        if (m_open[i].box == &box) {
            m_open.removeAt(i);
            break;
        }
    }
    switch (pressed) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Abort: return Answer::Abort;
    case QMessageBox::Retry: return Answer::Retry;
    case QMessageBox::Ignore: return Answer::Ignore;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    // A result outside the mapped buttons falls back to the same answer the ending case gives.
    default: return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
}

QString QtPrompts::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    if (m_ending)
        return QString();
    QInputDialog box(m_parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                   | Qt::WindowCloseButtonHint);
    box.setWindowTitle(title);
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    // One question and one line of answer: a box of fixed size, like a
    // message box, with a title and a close box only. Laying the box out
    // makes its layout, which then holds the size.
    box.adjustSize();
    box.layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Cancel and the close box give an empty string, the same as an accepted empty answer.
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

std::optional<QString> QtPrompts::openFile(const QString &title, const QString &filter)
{
    if (m_ending)
        return std::nullopt;
    // Any name may be chosen, an existing file or a new one: Open Log starts
    // a new log under a new name, and Send File answers a missing name itself.
    QFileDialog dialog(m_parent, title, QString(), qtFilter(filter));
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    // Only the first selected name is returned; no choice gives nullopt.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

void QtPrompts::beep()
{
    QApplication::beep();
}

void QtPrompts::retextMessage(const QString &shownText, const QString &newText)
{
    for (qsizetype i = m_open.size() - 1; i >= 0; --i) {
        OpenBox &open = m_open[i];
        // A null QPointer means the box is already gone. The stored text is updated, so a later
        // retext of newText finds the same box.
        if (open.box && open.text == shownText) {
            open.text = newText;
            open.box->setText(QString(newText).replace(QLatin1String("\r\n"), QLatin1String("\n")));
            return;
        }
    }
}

QString QtPrompts::qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    // Drops a trailing parenthesised group from a description, so "Text Files (*.TXT)" becomes
    // "Text Files" before Qt's own list is appended.
    static const QRegularExpression trailingPatterns(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    // Parts come in description/pattern pairs; an unpaired last part is ignored, and an empty
    // filter gives an empty string.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        description.remove(trailingPatterns);
        QStringList patterns;
        for (const QString &p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // "*.*" would need a dot in the name; Qt's "*" also matches names without an
            // extension.
            if (p == QLatin1String("*.*")) {
                patterns << QStringLiteral("*");
                continue;
            }
            patterns << p.toLower();
            // The upper-case form is added only when it differs: "*.txt" gives "*.txt *.TXT", but
            // "*.123" gives one pattern.
            if (p.toUpper() != p.toLower())
                patterns << p.toUpper();
        }
        out << QStringLiteral("%1 (%2)").arg(description.trimmed(), patterns.join(QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;"));
}
