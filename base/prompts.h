#pragma once

#include <QString>
#include <optional>

// Every question the program puts to the user goes through this interface:
// message boxes, input boxes and the file-open dialog. The windows are given
// it; tests give them a scripted one that answers and records each question.
class Prompts
{
public:
    enum class Icon { None, Warning, Question, Error, Information };
    enum class Buttons { Ok, OkCancel, AbortRetryIgnore, YesNoCancel, RetryCancel };
    enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

    virtual ~Prompts() = default;

    // A message box; returns the button pressed. Closing the box without a
    // button gives Cancel where the box has one, else the first button.
    virtual Answer message(const QString &text, Icon icon, Buttons buttons, const QString &title) = 0;

    // An input box; returns the text entered, or empty text when cancelled.
    virtual QString input(const QString &prompt, const QString &title, const QString &defaultText) = 0;

    // The file-open dialog. filter uses the "Description|pattern|Description|pattern"
    // form, for example "Log Files (*.LOG)|*.log|All Files (*.*)|*.*".
    // Returns the chosen path, or nothing when the dialog was cancelled.
    virtual std::optional<QString> openFile(const QString &title, const QString &filter) = 0;

    // The system beep.
    virtual void beep() = 0;

    // Gives the open message box showing shownText the text newText; the
    // innermost such box when there are several. Nothing happens when no
    // such box is open, so prompts whose boxes return at once need not
    // override it.
    virtual void retextMessage(const QString &shownText, const QString &newText)
    {
        (void)shownText;
        (void)newText;
    }
};

// The title of every message box that has none of its own, and the program's
// name in the settings store.
inline QString applicationTitle() { return QStringLiteral("Velmora II"); }
