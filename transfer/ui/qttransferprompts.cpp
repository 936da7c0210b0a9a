/*
 * Asks the user for a transfer's choices with Qt dialogs. A send picks the files first and then
 * the protocol; a receive picks a folder, then the protocol, then a file name when the protocol
 * does not carry names. The last protocol picked is remembered across both and preselected next
 * time.
 */
#include "transfer/ui/qttransferprompts.h"

#include "base/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

const QList<TransferProtocol> &allProtocols()
{
    // This order is the order of the protocol picker.
    static const QList<TransferProtocol> list = {TransferProtocol::Zmodem, TransferProtocol::Ymodem,
                                                 TransferProtocol::YmodemG, TransferProtocol::Xmodem1K,
                                                 TransferProtocol::Xmodem, TransferProtocol::XmodemChecksum};
    return list;
}

} // namespace

std::optional<TransferProtocol> QtTransferPrompts::chooseProtocol(const QString &title, bool receiving)
{
    QStringList names;
    QList<TransferProtocol> shown;
    for (TransferProtocol p : allProtocols()) {
        // YMODEM-G only receives here: a sender cannot know the far end takes it.
        if (p == TransferProtocol::YmodemG && !receiving)
            continue;
        names << protocolName(p);
        shown << p;
    }
    bool ok = false;
    // Preselects the last protocol picked. If it is not in the list, as with YMODEM-G when
    // sending, indexOf gives -1 and the first entry is preselected.
    const int current = qMax(0, int(shown.indexOf(m_last)));
    const QString chosen = QInputDialog::getItem(m_parent, title, QStringLiteral("Protocol:"), names, current, false, &ok);
    if (!ok)
        return std::nullopt;
    // Maps the chosen name back to its protocol; a name not found falls back to ZMODEM.
    m_last = shown.value(int(names.indexOf(chosen)), TransferProtocol::Zmodem);
    return m_last;
}

std::optional<SendChoice> QtTransferPrompts::chooseSend()
{
    const QStringList files = QFileDialog::getOpenFileNames(m_parent, QStringLiteral("Send with Protocol"));
    if (files.isEmpty())
        return std::nullopt;
    const std::optional<TransferProtocol> protocol = chooseProtocol(QStringLiteral("Send with Protocol"), false);
    if (!protocol)
        return std::nullopt;
    SendChoice c;
    c.files = files;
    c.protocol = *protocol;
    // XMODEM carries one file.
    if (!protocolNamesFiles(c.protocol) && c.files.size() > 1)
        c.files = c.files.mid(0, 1);
    return c;
}

std::optional<ReceiveChoice> QtTransferPrompts::chooseReceive(const QString &folder)
{
    const QString chosen = QFileDialog::getExistingDirectory(m_parent, QStringLiteral("Receive with Protocol"), folder);
    if (chosen.isEmpty())
        return std::nullopt;
    const std::optional<TransferProtocol> protocol = chooseProtocol(QStringLiteral("Receive with Protocol"), true);
    if (!protocol)
        return std::nullopt;
    ReceiveChoice c;
    c.folder = chosen;
    c.protocol = *protocol;
    // The file name is asked only when the protocol carries none; a cancelled or blank name
    // cancels the whole receive.
    if (!protocolNamesFiles(c.protocol)) {
        bool ok = false;
        c.fileName = QInputDialog::getText(m_parent, QStringLiteral("Receive with Protocol"),
                                           QStringLiteral("Save the file as:"), QLineEdit::Normal, QString(), &ok);
        if (!ok || c.fileName.trimmed().isEmpty())
            return std::nullopt;
    }
    return c;
}

ExistingFileAnswer QtTransferPrompts::existingFile(const ExistingFile &file)
{
    // Keep Both is the default, so Enter picks it, and Escape is Skip. Any other way of closing
    // the box counts as Keep Both.
    QMessageBox box(QMessageBox::Question, applicationTitle(),
                    QStringLiteral("A file named \"%1\" is already in the download folder.").arg(file.name),
                    QMessageBox::NoButton, m_parent);
    QPushButton *overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Both"), QMessageBox::AcceptRole);
    QPushButton *skip = box.addButton(QStringLiteral("Skip"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.setEscapeButton(skip);
    box.exec();
    if (box.clickedButton() == overwrite)
        return ExistingFileAnswer::Overwrite;
    if (box.clickedButton() == skip)
        return ExistingFileAnswer::Skip;
    return ExistingFileAnswer::KeepBoth;
}
