#include "app/ui/userguidewindow.h"

#include "app/userguide.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

void GuideBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    QTextBrowser::doSetSource(name, type);
    // Markdown headings come without anchors of their own.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1)
            continue;
        QTextCursor cursor(block);
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        QTextCharFormat anchor;
        anchor.setAnchor(true);
        anchor.setAnchorNames({headingAnchor(block.text())});
        cursor.mergeCharFormat(anchor);
    }
}

frmUserGuide::frmUserGuide(QWidget *parent) : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("frmUserGuide"));
    setWindowTitle(QStringLiteral("User Guide"));
    resize(820, 720);

    m_browser = new GuideBrowser(this);
    m_browser->setObjectName(QStringLiteral("txtGuide"));
    m_browser->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
}

void frmUserGuide::showGuide(const QString &path)
{
    // The pictures are named relative to the guide, so the source is a file.
    m_browser->setSource(QUrl::fromLocalFile(path), QTextDocument::MarkdownResource);
}
