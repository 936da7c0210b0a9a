#pragma once

#include "base/terminaloptions.h"
#include "fakeport.h"
#include "fakeportdisplay.h"
#include "scriptedprompts.h"
#include "base/settingsstore.h"

#include <QFile>
#include <QStringList>
#include <memory>

// The four stored port properties, in the order OK writes them.
inline QStringList storedProperties()
{
    auto store = openSettingsStore();
    store->beginGroup(QStringLiteral("Properties"));
    QStringList out;
    for (const char *key : {"Settings", "CommPort", "Handshaking", "Echo"})
        out << storeText(*store, QLatin1String(key));
    return out;
}

// A fresh port, port display and prompts, and an empty settings store.
class SettingsFixture
{
protected:
    void resetFixture()
    {
        QFile::remove(openSettingsStore()->fileName());
        m_port = std::make_unique<FakePort>();
        m_display = FakePortDisplay();
        m_prompts = ScriptedPrompts();
        m_options = TerminalOptions();
        m_portUsed = m_port.get();
    }

    // The port the parts under test are built with: the fixture's fake
    // unless a test sets another.
    SerialPort &port() { return *m_portUsed; }

    std::unique_ptr<FakePort> m_port;
    FakePortDisplay m_display;
    ScriptedPrompts m_prompts;
    TerminalOptions m_options;
    SerialPort *m_portUsed = nullptr;
};
