#pragma once

#include "base/waitbox.h"

#include <QString>
#include <QTextStream>

// The wait box without a window: each new text is written to standard
// error once; nobody presses Cancel.
class TerminalWaitBox : public WaitBox
{
public:
    explicit TerminalWaitBox(FILE *stream = stderr) : m_out(stream) {}

    void showWait(const QString &text) override;
    void hideWait() override { m_shown.clear(); }
    bool cancelRequested() const override { return false; }

private:
    QTextStream m_out;
    QString m_shown;
};
