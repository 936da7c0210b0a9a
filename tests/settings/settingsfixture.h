#pragma once

#include "base/terminaloptions.h"
#include "fakeport.h"
#include "fakeportdisplay.h"
#include "scriptedprompts.h"
#include "temporarystore.h"

#include <QStringList>
#include <memory>

// The four stored port properties, in the order OK writes them.
inline QStringList storedProperties(const SettingsStore &store)
{
    QStringList out;
    for (const char *key : {"Settings", "CommPort", "Handshaking", "Echo"})
        out << store.text(QStringLiteral("Properties/") + QLatin1String(key));
    return out;
}

// A fresh port, port display and prompts, and an empty settings store of
// the test's own.
class SettingsFixture
{
protected:
    void resetFixture()
    {
        m_store = std::make_unique<TemporaryStore>();
        m_port = std::make_unique<FakePort>();
        m_display = FakePortDisplay();
        m_prompts = ScriptedPrompts();
        m_options = TerminalOptions();
        m_portUsed = m_port.get();
    }

    // The port the parts under test are built with: the fixture's fake
    // unless a test sets another.
    SerialPort &port() { return *m_portUsed; }
    SettingsStore &store() { return *m_store; }
    QStringList storedProperties() { return ::storedProperties(*m_store); }

    std::unique_ptr<TemporaryStore> m_store;
    std::unique_ptr<FakePort> m_port;
    FakePortDisplay m_display;
    ScriptedPrompts m_prompts;
    TerminalOptions m_options;
    SerialPort *m_portUsed = nullptr;
};
