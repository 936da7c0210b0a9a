#pragma once

#include "base/waitbox.h"

#include <QStringList>
#include <functional>

// A wait box for tests: records each text shown, and cancels when the test
// says so, at once on showing or from inside the wait.
class ScriptedWaitBox : public WaitBox
{
public:
    void showWait(const QString &text) override
    {
        if (!visible)
            cancelled = cancelOnShow;
        visible = true;
        shown.append(text);
        if (onShow)
            onShow(text);
    }
    void hideWait() override { visible = false; }
    bool cancelRequested() const override { return cancelled; }

    QStringList shown;          // every text shown, in order
    bool visible = false;
    bool cancelled = false;     // what cancelRequested() answers
    bool cancelOnShow = false;  // press Cancel as soon as the box shows
    std::function<void(const QString &)> onShow;
};
