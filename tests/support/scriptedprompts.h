#pragma once

#include "base/prompts.h"

#include <QList>
#include <QStringList>
#include <functional>

// Prompts for tests: each question is recorded and answered from a script.
// A question with no scripted answer left is recorded as unexpected and
// answered with Cancel (message), empty text (input) or a cancel (file).
class ScriptedPrompts : public Prompts
{
public:
    struct Question {
        enum Kind { Message, Input, OpenFile, Beep } kind;
        QString text;        // message text, input prompt, or dialog title
        QString title;       // box title; the filter for a file dialog
        Icon icon = Icon::None;
        Buttons buttons = Buttons::Ok;
        QString defaultText; // input boxes
    };

    Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title) override;
    QString input(const QString &prompt, const QString &title, const QString &defaultText) override;
    std::optional<QString> openFile(const QString &title, const QString &filter) override;
    void beep() override;
    // Recorded in retexts; the box itself is answered from the script.
    void retextMessage(const QString &shownText, const QString &newText) override;

    // Scripted answers, used in order by questions of their kind.
    QList<Answer> answers;
    QStringList inputs;                       // answers to input boxes
    QList<std::optional<QString>> files;      // answers to file dialogs

    // Runs inside each message box before it is answered, as the event loop
    // of a real box would run other handlers.
    std::function<void(const Question &)> onQuestion;

    QList<Question> asked;                    // every question, beeps included
    int unexpected = 0;                       // questions without an answer

    // Changes to the text of a box while it is open, in order: only boxes
    // still open (inside message()) are changed.
    struct Retext {
        QString from;
        QString to;
    };
    QList<Retext> retexts;
    int retextsOfClosedBoxes = 0;             // asked for a box not open
    // Texts of the message boxes open now, the innermost last.
    QStringList openTexts;

    // Messages only (beeps, inputs and file dialogs left out).
    QList<Question> messages() const;
    int beeps() const;
};
