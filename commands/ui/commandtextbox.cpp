#include "commands/ui/commandtextbox.h"

#include "commands/latin1text.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

bool isBreak(QChar c)
{
    return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QLatin1Char('\n');
}

} // namespace

CommandTextBox::CommandTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    // Where the last change added its characters; the cut waits until the
    // document has finished that change.
    connect(document(), &QTextDocument::contentsChange, this, [this](int position, int, int charsAdded) {
        m_addedAt = position;
        m_added = charsAdded;
    });
    connect(document(), &QTextDocument::contentsChanged, this, &CommandTextBox::limitTyping);
}

void CommandTextBox::setCommandText(const QByteArray &text)
{
    m_settling = true;
    setPlainText(latin1ToBox(text).replace(QLatin1String("\r\n"), QLatin1String("\n")));
    m_settling = false;
    m_length = commandText().size();
    m_limit = qMax<qsizetype>(m_maxLength, m_length);
}

QByteArray CommandTextBox::commandText() const
{
    // The raw text keeps every character as typed (no-break spaces too);
    // only the breaks between lines need turning into CR LF.
    QString raw = document()->toRawText();
    QString out;
    out.reserve(raw.size());
    for (QChar c : raw) {
        if (isBreak(c))
            out += QLatin1String("\r\n");
        else
            out += c;
    }
    return boxToLatin1(out);
}

void CommandTextBox::limitTyping()
{
    const int position = m_addedAt;
    const int charsAdded = qMin(m_added, document()->characterCount() - position);
    if (m_settling)
        return;
    const qsizetype length = commandText().size();
    const qsizetype over = qMin(length - m_limit, length - m_length);
    if (over > 0 && charsAdded > 0) {
        // Cut the end of what was just added, as a one-line box cuts what is
        // pasted beyond its limit.
        const int end = position + charsAdded;
        int start = end;
        qsizetype cut = 0;
        while (cut < over && start > position) {
            --start;
            cut += isBreak(document()->characterAt(start)) ? 2 : 1;
        }
        QTextCursor c(document());
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        m_settling = true;
        c.removeSelectedText();
        m_settling = false;
    }
    m_length = commandText().size();
}
