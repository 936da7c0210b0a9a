#pragma once

#include <QPlainTextEdit>

// A multi-line box for a command text. A line break in the box stands for CR
// LF in the text, and counts as two characters towards the typing limit. The
// limit holds back only what the user types or pastes: a longer text set by
// the program is shown whole, and may be shortened but not lengthened.
class CommandTextBox : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit CommandTextBox(QWidget *parent = nullptr);

    // Takes effect with the next setCommandText().
    void setMaxLength(int length) { m_maxLength = m_limit = length; }
    int maxLength() const { return m_maxLength; }

    void setCommandText(const QByteArray &text);
    QByteArray commandText() const;

private:
    void limitTyping();

    int m_maxLength = 254;
    qsizetype m_limit = 254;  // the typing limit, or the longer text set
    qsizetype m_length = 0;   // length of commandText() after the last change
    bool m_settling = false;  // a change made by this class itself
    int m_addedAt = 0;
    int m_added = 0;
};
