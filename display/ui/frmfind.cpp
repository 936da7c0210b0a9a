/*
 * Searches one of two panes from a modeless dialog, in small steps driven by a zero-interval
 * timer. find builds a query from the controls, picks where to start and installs a finder on the
 * searched pane so the pane can mark hits in view. step runs PaneSearch for a fixed budget,
 * selects the first hit once and updates the status. Any change of pattern, pane or checkbox drops
 * the last hit, stops the stepping and removes the marks, so the next search starts again from the
 * caret.
 */
#include "display/ui/frmfind.h"

#include "base/terminaloptions.h"
#include "display/ui/paneedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmFind::frmFind(PaneEdit &received, PaneEdit &sent, const TerminalOptions &options, QWidget *parent)
    : QDialog(parent), m_received(received), m_sent(sent), m_options(options)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find"));
    setModal(false);

    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Find what:"), this), 0, 0);
    m_pattern = new QLineEdit(this);
    m_pattern->setObjectName(QStringLiteral("txtFind"));
    grid->addWidget(m_pattern, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("In:"), this), 1, 0);
    m_pane = new QComboBox(this);
    m_pane->setObjectName(QStringLiteral("cboPane"));
    m_pane->addItems({QStringLiteral("Received Data"), QStringLiteral("Transmitted Data")});
    grid->addWidget(m_pane, 1, 1, 1, 2);
    m_case = new QCheckBox(QStringLiteral("Match Case"), this);
    m_case->setObjectName(QStringLiteral("chkCase"));
    m_regex = new QCheckBox(QStringLiteral("Regular Expression"), this);
    m_regex->setObjectName(QStringLiteral("chkRegex"));
    m_bytes = new QCheckBox(QStringLiteral("Byte Values"), this);
    m_bytes->setObjectName(QStringLiteral("chkBytes"));
    grid->addWidget(m_case, 2, 1);
    grid->addWidget(m_regex, 3, 1);
    grid->addWidget(m_bytes, 4, 1);
    auto *next = new QPushButton(QStringLiteral("Find Next"), this);
    next->setObjectName(QStringLiteral("cmdFindNext"));
    next->setDefault(true);
    auto *previous = new QPushButton(QStringLiteral("Find Previous"), this);
    previous->setObjectName(QStringLiteral("cmdFindPrevious"));
    grid->addWidget(next, 2, 2);
    grid->addWidget(previous, 3, 2);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblFindStatus"));
    grid->addWidget(m_status, 5, 0, 1, 3);

    connect(next, &QPushButton::clicked, this, &frmFind::findNext);
    connect(previous, &QPushButton::clicked, this, &frmFind::findPrevious);
    connect(m_pattern, &QLineEdit::textChanged, this, &frmFind::queryChanged);
    connect(m_pane, &QComboBox::currentIndexChanged, this, &frmFind::queryChanged);
    for (QCheckBox *box : {m_case, m_regex, m_bytes})
        connect(box, &QCheckBox::toggled, this, &frmFind::queryChanged);
    // Regular expressions and byte values exclude each other.
    connect(m_regex, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_bytes->setChecked(false);
    });
    connect(m_bytes, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_regex->setChecked(false);
    });
    // A zero interval fires the timer whenever the event loop is free, so each step runs between
    // the window's own events.
    m_stepper.setInterval(0);
    connect(&m_stepper, &QTimer::timeout, this, &frmFind::step);
}

// The pane no longer asks for hits of a search that is gone.
frmFind::~frmFind()
{
    if (m_marked)
        m_marked->setFinder({});
}

PaneEdit &frmFind::searched() const
{
    // Index 1 is "Transmitted Data", the sent pane; any other index searches the received pane.
    return m_pane->currentIndex() == 1 ? m_sent : m_received;
}

void frmFind::findNext()
{
    find(PaneSearch::Direction::Forward);
}

void frmFind::findPrevious()
{
    find(PaneSearch::Direction::Backward);
}

// A new query or pane: the next search starts from the caret.
void frmFind::queryChanged()
{
    m_last.reset();
    m_stepper.stop();
    if (m_marked)
        m_marked->setFinder({});
    m_marked = nullptr;
    m_status->clear();
}

void frmFind::find(PaneSearch::Direction direction)
{
    PaneSearch::Query query;
    query.pattern = m_pattern->text();
    query.caseSensitive = m_case->isChecked();
    query.kind = m_regex->isChecked()  ? PaneSearch::Kind::RegularExpression
                 : m_bytes->isChecked() ? PaneSearch::Kind::Bytes
                                        : PaneSearch::Kind::Text;
    // An empty pattern does nothing and leaves the status as it was.
    if (query.pattern.isEmpty())
        return;
    // The HEX selection and the UTF-8 option go with the query. A query that setQuery refuses
    // shows its error and starts no search.
    if (const Result r = m_search.setQuery(query, PaneSearch::TextForm{m_options.hexSelected, m_options.utf8}); !r) {
        m_status->setText(r.error());
        return;
    }
    PaneEdit &pane = searched();
    const PaneText &text = pane.pane();
    // Positions count from the pane text's front, so the caret's place in the pane is shifted by
    // it.
    qint64 from = text.front() + pane.caretPosition();
    // A last hit whose start lies below the front has been cut off the pane, so the caret is used
    // instead. Forward starts one past the last hit's start; backward starts at it.
    if (m_last && m_last->start >= text.front())
        from = direction == PaneSearch::Direction::Forward ? m_last->start + 1 : m_last->start;
    if (m_marked && m_marked.data() != &pane)
        m_marked->setFinder({});
    m_marked = &pane;
    // The pane calls this with a range a to b and gets the hits within it; with no query it gets
    // none. The lambda holds this dialog and the pane, which is why the destructor and
    // queryChanged clear it.
    pane.setFinder([this, &pane](qint64 a, qint64 b) {
        QList<QPair<qint64, qint64>> found;
        if (!m_search.hasQuery())
            return found;
        const PaneText &t = pane.pane();
        for (const PaneSearch::Hit &hit : m_search.hitsIn(t.text(), t.front(), a, b))
            found.append({hit.start, hit.end()});
        return found;
    });
    m_search.start(from, direction);
    // Only the first hit after each find is selected; later steps only update the status.
    m_selected = false;
    step();
    // A search that ends within its first step never starts the timer.
    if (m_search.status().running)
        m_stepper.start();
}

void frmFind::step()
{
    const PaneText &text = searched().pane();
    const PaneSearch::Status &s = m_search.run(text.text(), text.front(), stepBudget);
    if (s.searched && s.hit && !m_selected) {
        m_selected = true;
        m_last = s.hit;
        searched().selectFound(s.hit->start, s.hit->end());
    }
    if (!s.running)
        m_stepper.stop();
    showStatus();
}

void frmFind::finishSearch()
{
    // step stops the timer once the search is no longer running, which ends this loop.
    while (m_stepper.isActive())
        step();
}

void frmFind::showStatus()
{
    const PaneSearch::Status &s = m_search.status();
    if (s.searched && !s.hit) {
        m_status->setText(QStringLiteral("Not found"));
        return;
    }
    // While the total is below zero, the progress shows instead: a progress of 0.42 reads
    // "Searching... 42%".
    if (s.searched && s.total >= 0) {
        m_status->setText(QStringLiteral("%1 of %2").arg(s.index).arg(s.total));
        return;
    }
    m_status->setText(QStringLiteral("Searching... %1%").arg(int(s.progress * 100)));
}
