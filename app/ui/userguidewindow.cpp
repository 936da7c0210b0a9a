#include "app/ui/userguidewindow.h"

#include "app/userguide.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

void GuideBrowser::doSetSource(const QUrl &name, QTextDocument::ResourceType type)
{
    // A link names no type, and a page loaded again without one would be read
    // as HTML: a Markdown file stays Markdown.
    if (type == QTextDocument::UnknownResource
        && source().resolved(name).path().endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        type = QTextDocument::MarkdownResource;
    QTextBrowser::doSetSource(name, type);
    // Qt loads the page again for a link within it and scrolls to the
    // anchor before the headings have theirs.
    addHeadingAnchors();
    if (!name.fragment().isEmpty())
        scrollToAnchor(name.fragment());
}

void GuideBrowser::addHeadingAnchors()
{
    // Markdown headings come without anchors of their own. A page already
    // given them is left alone, so it is not laid out again for nothing.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() == 0 || block.length() <= 1)
            continue;
        if (block.begin().fragment().charFormat().isAnchor())
            return;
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
