#pragma once

#include <QTextBrowser>
#include <QWidget>

// A browser of the guide's Markdown that gives every heading the anchor the
// guide's contents list links to, each time a page is loaded.
class GuideBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    using QTextBrowser::QTextBrowser;

protected:
    void doSetSource(const QUrl &name, QTextDocument::ResourceType type) override;

private:
    // Gives the headings of a newly loaded page their anchors.
    void addHeadingAnchors();
};

// Help > User Guide: the guide in a window of its own, its pictures read from
// beside it, links on the web opened in the web browser.
class frmUserGuide : public QWidget
{
    Q_OBJECT
public:
    explicit frmUserGuide(QWidget *parent = nullptr);

    // Shows the Markdown file at path.
    void showGuide(const QString &path);

    QTextBrowser *browser() const { return m_browser; }

private:
    GuideBrowser *m_browser;
};
