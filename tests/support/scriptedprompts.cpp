/*
 * Stands in for the program's dialogs: each call appends a Question to asked, runs onQuestion,
 * then takes the next scripted answer of its kind from the front of answers, inputs or files. A
 * question whose list is empty is counted in unexpected. Message boxes also sit in openTexts while
 * onQuestion runs, so retextMessage can change only a box that is open.
 */
#include "scriptedprompts.h"

Prompts::Answer ScriptedPrompts::message(const QString &text, Icon icon, Buttons buttons, const QString &title)
{
    Question q{Question::Message, text, title, icon, buttons, {}};
    asked.append(q);
    // Pushed before onQuestion runs so that a retext from inside the callback finds this box, and
    // popped as soon as it returns.
    openTexts.append(text);
    if (onQuestion)
        onQuestion(q);
    openTexts.removeLast();
    if (answers.isEmpty()) {
        ++unexpected;
        // With no answer left, an Ok-only box gets Ok and every other button set gets Cancel.
        return buttons == Buttons::Ok ? Answer::Ok : Answer::Cancel;
    }
    return answers.takeFirst();
}

QString ScriptedPrompts::input(const QString &prompt, const QString &title, const QString &defaultText)
{
    Question q{Question::Input, prompt, title, Icon::None, Buttons::OkCancel, defaultText};
    asked.append(q);
    if (onQuestion)
        onQuestion(q);
    if (inputs.isEmpty()) {
        ++unexpected;
        return QString();
    }
    return inputs.takeFirst();
}

std::optional<QString> ScriptedPrompts::openFile(const QString &title, const QString &filter)
{
    Question q{Question::OpenFile, title, filter, Icon::None, Buttons::OkCancel, {}};
    asked.append(q);
    if (onQuestion)
        onQuestion(q);
    if (files.isEmpty()) {
        ++unexpected;
        return std::nullopt;
    }
    return files.takeFirst();
}

void ScriptedPrompts::beep()
{
    asked.append(Question{Question::Beep, {}, {}, Icon::None, Buttons::Ok, {}});
}

QList<ScriptedPrompts::Question> ScriptedPrompts::messages() const
{
    QList<Question> out;
    for (const Question &q : asked)
        if (q.kind == Question::Message)
            out.append(q);
    return out;
}

int ScriptedPrompts::beeps() const
{
    int n = 0;
    for (const Question &q : asked)
        n += q.kind == Question::Beep;
    return n;
}

void ScriptedPrompts::retextMessage(const QString &shownText, const QString &newText)
{
    // The last match is the innermost open box: with two nested boxes showing the same text, the
    // inner one is changed.
    const qsizetype at = openTexts.lastIndexOf(shownText);
    if (at < 0) {
        ++retextsOfClosedBoxes;
        return;
    }
    openTexts[at] = newText;
    retexts.append({shownText, newText});
}
