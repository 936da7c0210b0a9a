#pragma once

#include "display/panesearch.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class PaneEdit;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
struct TerminalOptions;

// The Find window: modeless, beside the main window. It asks what to look
// for and in which pane, and shows where the search stands; PaneSearch does
// the finding, in steps, so the window answers throughout a long search.
// Every hit in view is marked in the pane searched.
class frmFind : public QDialog
{
    Q_OBJECT
public:
    frmFind(PaneEdit &received, PaneEdit &sent, const TerminalOptions &options, QWidget *parent = nullptr);
    ~frmFind() override;

    // Finds the next hit after the one found last (or after the caret), or
    // the one before it.
    void findNext();
    void findPrevious();

    // Characters looked at in one step of the search.
    static constexpr qint64 stepBudget = 4 * PaneSearch::chunk;

    const PaneSearch &search() const { return m_search; }
    QLineEdit *patternEdit() const { return m_pattern; }
    QComboBox *paneChoice() const { return m_pane; }
    QCheckBox *caseBox() const { return m_case; }
    QCheckBox *regexBox() const { return m_regex; }
    QCheckBox *bytesBox() const { return m_bytes; }
    QLabel *statusLabel() const { return m_status; }
    // Runs the search under way to its end at once.
    void finishSearch();

private:
    void find(PaneSearch::Direction direction);
    void step();
    void showStatus();
    PaneEdit &searched() const;
    void queryChanged();

    PaneEdit &m_received;
    PaneEdit &m_sent;
    const TerminalOptions &m_options;
    PaneSearch m_search;
    QTimer m_stepper;
    QPointer<PaneEdit> m_marked;      // the pane whose hits are marked
    bool m_selected = false;          // the hit found has been selected
    std::optional<PaneSearch::Hit> m_last;   // the hit found last, in the pane searched

    QLineEdit *m_pattern = nullptr;
    QComboBox *m_pane = nullptr;
    QCheckBox *m_case = nullptr;
    QCheckBox *m_regex = nullptr;
    QCheckBox *m_bytes = nullptr;
    QLabel *m_status = nullptr;
};
