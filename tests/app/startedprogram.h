#pragma once

// The whole program on the fake port, clock and prompts, after its start-up,
// and a look at a modal window while it is open.
#include "app/ui/terminalapp.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "temporarystore.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <functional>

struct StartedProgram
{
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    TemporaryStore settings;
    TerminalApp app{port, clock, prompts, settings, QDir::currentPath()};

    StartedProgram()
    {
        // The properties dialog shows a device that is the same on every
        // machine.
        settings.store().setText(QStringLiteral("Ports/Com1"), QStringLiteral("loop://"));
        if (settings.store().write())
            app.startUp();
    }
};

// Runs open(), which shows a modal window and waits for it; while that
// window is open, inspect() is given it, and then it is closed. Returns
// false when no modal window opened.
inline bool whileModalOpen(const std::function<void()> &open, const std::function<void(QWidget *)> &inspect)
{
    bool seen = false;
    QTimer::singleShot(0, [&] {
        QWidget *window = QApplication::activeModalWidget();
        if (!window)
            return;
        seen = true;
        inspect(window);
        window->close();
    });
    open();
    return seen;
}
