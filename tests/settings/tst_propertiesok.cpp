/*
 * Exercises the model behind the properties dialog without widgets. loadPropertySettings reads the
 * port and options into choices(), the test edits those choices, and applyOk pushes them to the
 * port, options, display and store, returning false when a step fails. Each test gets a fresh
 * RecordingPort, which logs every settings text the port is given, and a TemporaryStore whose
 * entries can be read back. Callbacks set on the model record what it tells the open-items view
 * and when it runs the device-map step. The failure rows fix the order of the port steps and show
 * that the store is written only when all of them succeed.
 */
#include "base/terminaloptions.h"
#include "fakeport.h"
#include "fakeportdisplay.h"
#include "scriptedprompts.h"
#include "settings/propertiesmodel.h"
#include "settingsfixture.h"

#include <QFile>
#include <QTest>

namespace {

// Remembers every settings text it is given, before it checks it.
class RecordingPort : public FakePort
{
public:
    // Every settings text assigned, as the port takes it.
    QStringList assigned;

protected:
    // The text is logged before FakePort checks it, so refused texts appear in the log too.
    Result applyProperty(Property which, const PortProperties &next) override
    {
        if (which == Property::Settings)
            assigned << next.line().text();
        return FakePort::applyProperty(which, next);
    }
};

} // namespace

class tst_PropertiesOk : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void unchangedValues();
    void portChange_data();
    void portChange();
    void stopsAtCheck_data();
    void stopsAtCheck();
    void choicesFollowThePort();
    void deviceMapStep_data();
    void deviceMapStep();
    void deviceMapNotStored();

private:
    // Recreated in init, so counters, failures and refused texts start fresh in each test.
    std::unique_ptr<RecordingPort> m_portPtr;
    RecordingPort &port() { return *m_portPtr; }
    FakePortDisplay m_display;
    ScriptedPrompts m_prompts;
    TerminalOptions m_options;
    // Each value the model passes to the open-items view, in call order.
    QList<bool> m_openItems;
    std::unique_ptr<TemporaryStore> m_store;
};

void tst_PropertiesOk::init()
{
    m_store = std::make_unique<TemporaryStore>();
    m_portPtr = std::make_unique<RecordingPort>();
    // The value members are reset by assigning fresh objects, while the store gets a new temporary
    // file.
    m_display = FakePortDisplay();
    m_prompts = ScriptedPrompts();
    m_options = TerminalOptions();
    m_openItems.clear();
}

void tst_PropertiesOk::unchangedValues()
{
    QVERIFY(port().setSettings("19200,e,7,1.5"));
    QVERIFY(port().setHandshaking(2));
    // The log is cleared so only texts given during applyOk are counted.
    port().assigned.clear();

    PropertiesModel model(port(), m_prompts, m_display, m_options, *m_store);
    model.loadPropertySettings();
    // OK applies the choices even when none of them changed.
    QVERIFY(model.applyOk());

    // The model builds its text with an upper-case parity letter, while the port is given the
    // lower-case form.
    QCOMPARE(model.settingsText(), QStringLiteral("19200,E,7,1.5"));
    QCOMPARE(port().assigned, QStringList{"19200,e,7,1.5"});
    QCOMPARE(storedProperties(*m_store), QStringList({"19200,e,7,1.5", "1", "2", "False"}));
    QCOMPARE(m_display.calls, QStringList{"settings:Settings: 19200,e,7,1.5"});
    QVERIFY(m_prompts.asked.isEmpty());
    // With the number unchanged, a closed port is neither opened nor closed.
    QCOMPARE(port().openCount + port().closeCount, 0);

    // The file holds the entries as texts in the "Properties" section.
    QFile ini(m_store->path());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray text = ini.readAll();
    QVERIFY2(text.contains("[Properties]"), text.constData());
    QVERIFY2(text.contains("Echo=False"), text.constData());
    // The newline after 1 rules out a longer number such as CommPort=16.
    QVERIFY2(text.contains("CommPort=1\n"), text.constData());
}

void tst_PropertiesOk::portChange_data()
{
    QTest::addColumn<bool>("open");
    QTest::newRow("closed") << false;
    QTest::newRow("open") << true;
}

void tst_PropertiesOk::portChange()
{
    QFETCH(bool, open);
    if (open)
        QVERIFY(port().setPortOpen(true));

    PropertiesModel model(port(), m_prompts, m_display, m_options, *m_store);
    model.setOpenItemsView([this](bool isOpen) { m_openItems << isOpen; });
    model.loadPropertySettings();
    // Choices hold a port index counted from 0, so 6 selects port number 7.
    model.choices().port = 6;
    model.choices().echo = true;
    QVERIFY(model.applyOk());

    QCOMPARE(port().commPort(), 7);
    QCOMPARE(port().portOpen(), open);
    QCOMPARE(port().closeCount, open ? 1 : 0);
    // An open port is closed once and reopened, so it counts the first open plus the reopen; a
    // closed port stays untouched.
    QCOMPARE(port().openCount, open ? 2 : 0);
    // The open-items view hears true once after the reopen, and nothing when the port was closed.
    QCOMPARE(m_openItems, open ? QList<bool>{true} : QList<bool>{});
    // Only the settings panel changes: the connect timer runs on.
    QCOMPARE(m_display.calls, QStringList{"settings:Settings: 9600,n,8,1"});
    QVERIFY(m_options.echoEnabled);
    // The default settings and handshaking are stored with the new number and echo as "True".
    QCOMPARE(storedProperties(*m_store), QStringList({"9600,n,8,1", "7", "0", "True"}));
    QVERIFY(m_prompts.asked.isEmpty());
}

void tst_PropertiesOk::stopsAtCheck_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("failing");     // FakePort operation that fails
    QTest::addColumn<QString>("refused");     // settings text the port refuses
    QTest::addColumn<int>("commPort");        // number afterwards
    QTest::addColumn<bool>("openAfter");
    QTest::addColumn<QList<bool>>("openItems");
    QTest::addColumn<QStringList>("displayCalls");
    QTest::addColumn<QString>("message");

    const QStringList none;
    // Closing works but reopening fails: the number stays 1, the port ends closed, the view hears
    // false and the closed display is shown.
    QTest::newRow("reopen fails") << true << "open" << "" << 1 << false << QList<bool>{false}
                                  << QStringList{"showPortClosedDisplay"} << "No such device";
    // The number cannot change while the port stays open: that is the
    // failure reported, the most recent one.
    QTest::newRow("close fails") << true << "close" << "" << 1 << true << QList<bool>{} << none
                                 << "The port number cannot change while the port is open. Close the port first.";
    // A refused number on a closed port stops before any display change.
    QTest::newRow("number refused, closed") << false << "commport" << "" << 1 << false << QList<bool>{} << none
                                            << "No such device";
    // On an open port the close has already happened, so the port stays closed and the closed
    // display is shown.
    QTest::newRow("number refused, open") << true << "commport" << "" << 1 << false << QList<bool>{}
                                          << QStringList{"showPortClosedDisplay"} << "No such device";
    // The number step has already run (3), and the panel shows the port's settings, which are
    // still the defaults.
    QTest::newRow("settings refused") << false << "" << "19200,E,7,1.5" << 3 << false << QList<bool>{}
                                      << QStringList{"settings:Settings: 9600,n,8,1"} << "Invalid property value";
    // When the port was open, it has been reopened before the settings are refused.
    QTest::newRow("settings refused, open") << true << "" << "19200,E,7,1.5" << 3 << true << QList<bool>{true}
                                            << QStringList{"settings:Settings: 9600,n,8,1"} << "Invalid property value";
    // Settings are applied and shown before handshaking is refused, so handshaking comes after
    // settings.
    QTest::newRow("handshaking refused") << false << "handshaking" << "" << 3 << false << QList<bool>{}
                                         << QStringList{"settings:Settings: 19200,e,7,1.5"} << "No such device";
}

// OK stops at the first failure: it is reported once, the dialog stays open
// and the store keeps what it held. Steps before the failure stay done.
void tst_PropertiesOk::stopsAtCheck()
{
    QFETCH(bool, open);
    QFETCH(QString, failing);
    QFETCH(QString, refused);
    QFETCH(int, commPort);
    QFETCH(bool, openAfter);
    QFETCH(QList<bool>, openItems);
    QFETCH(QStringList, displayCalls);
    QFETCH(QString, message);

    // The store is primed with two entries, so the check can show that a failed OK keeps them and
    // adds nothing.
    m_store->store().setText("Properties/Settings", "4800,n,8,1");
    m_store->store().setText("Properties/CommPort", "2");
    QVERIFY(m_store->store().write());
    if (open)
        QVERIFY(port().setPortOpen(true));
    if (!failing.isEmpty())
        port().failures.insert(failing, QStringLiteral("No such device"));
    if (!refused.isEmpty())
        port().refusedSettings.insert(refused);

    PropertiesModel model(port(), m_prompts, m_display, m_options, *m_store);
    model.setOpenItemsView([this](bool isOpen) { m_openItems << isOpen; });
    model.loadPropertySettings();
    // Index 2 selects port number 3.
    model.choices().port = 2;
    // Selection indexes are speed, parity, data bits and stop bits: 8, 0, 3 and 1 pick 19200,
    // Even, 7 and 1.5, giving "19200,E,7,1.5", the text the refusing rows block.
    model.choices().settings = PortSettingsText::Selection{8, 0, 3, 1};
    model.choices().flowControl = 3;
    model.choices().echo = true;
    QVERIFY(!model.applyOk());

    QCOMPARE(m_prompts.messages().size(), 1);
    const ScriptedPrompts::Question q = m_prompts.messages().first();
    QCOMPARE(q.text, message);
    QCOMPARE(q.icon, Prompts::Icon::Warning);
    QCOMPARE(q.buttons, Prompts::Buttons::Ok);
    QCOMPARE(q.title, QStringLiteral("Velmora II"));

    QCOMPARE(port().commPort(), commPort);
    QCOMPARE(port().portOpen(), openAfter);
    QCOMPARE(m_openItems, openItems);
    QCOMPARE(m_display.calls, displayCalls);
    // Echo is on in every row, so the options step comes before every port step that can fail
    // here.
    QVERIFY(m_options.echoEnabled);
    // The two primed entries are kept and no other entry is written.
    QCOMPARE(storedProperties(*m_store), QStringList({"4800,n,8,1", "2", "", ""}));
}

void tst_PropertiesOk::choicesFollowThePort()
{
    QVERIFY(port().setSettings("115200,o,8,2"));
    QVERIFY(port().setCommPort(16));
    QVERIFY(port().setHandshaking(3));
    m_options.echoEnabled = true;

    PropertiesModel model(port(), m_prompts, m_display, m_options, *m_store);
    model.loadPropertySettings();
    // Port number 16 gives index 15.
    QCOMPARE(model.choices().port, 15);
    // 115200 is at index 13 of the speeds, Odd at 1 of the parities, 8 at 4 of the data bits and 2
    // at 2 of the stop bits.
    QCOMPARE(model.choices().settings, (PortSettingsText::Selection{13, 1, 4, 2}));
    QCOMPARE(model.choices().flowControl, 3);
    QVERIFY(model.choices().echo);
    // The text is rebuilt from the choices, with an upper-case parity letter.
    QCOMPARE(model.settingsText(), QStringLiteral("115200,O,8,2"));
}

void tst_PropertiesOk::deviceMapStep_data()
{
    QTest::addColumn<bool>("open");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<bool>("deviceChanged");
    QTest::addColumn<int>("reopens");

    // An open port is reopened once when either its device or its number changed; a closed port
    // never is.
    QTest::newRow("open, same number, new device") << true << 0 << true << 1;
    QTest::newRow("open, same number, same device") << true << 0 << false << 0;
    QTest::newRow("open, new number, same device") << true << 4 << false << 1;
    QTest::newRow("closed, new device") << false << 0 << true << 0;
}

// The map is stored before the port is touched, so that a reopen goes to the
// chosen device; an open port is reopened when its device changed.
void tst_PropertiesOk::deviceMapStep()
{
    QFETCH(bool, open);
    QFETCH(int, portIndex);
    QFETCH(bool, deviceChanged);
    QFETCH(int, reopens);
    if (open)
        QVERIFY(port().setPortOpen(true));

    PropertiesModel model(port(), m_prompts, m_display, m_options, *m_store);
    QList<int> asked;
    int closesBeforeStep = -1;
    // The step receives the port number counted from 1 and records how many closes came before it.
    model.setDeviceMapStep([&](int number, bool *changed) {
        asked << number;
        closesBeforeStep = port().closeCount;
        *changed = deviceChanged;
        return Result::success();
    });
    model.loadPropertySettings();
    model.choices().port = portIndex;
    QVERIFY(model.applyOk());

    QCOMPARE(asked, QList<int>{portIndex + 1});
    // Zero shows that the step runs before the port is closed.
    QCOMPARE(closesBeforeStep, 0);
    QCOMPARE(port().closeCount, reopens);
    // The first open plus any reopen.
    QCOMPARE(port().openCount, (open ? 1 : 0) + reopens);
    QCOMPARE(port().portOpen(), open);
    QCOMPARE(port().commPort(), portIndex + 1);
}

// The device map cannot be stored: OK says why and stops before the port is
// touched, since a reopen would go to the old device.
void tst_PropertiesOk::deviceMapNotStored()
{
    QVERIFY(port().setPortOpen(true));
    PropertiesModel model(port(), m_prompts, m_display, m_options, *m_store);
    // A step that reports a changed device but cannot store the map.
    model.setDeviceMapStep([](int, bool *changed) {
        *changed = true;
        return Result::failure(QStringLiteral("The port map could not be written to /x/Velmora II.ini."));
    });
    model.loadPropertySettings();
    model.choices().port = 4;
    QVERIFY(!model.applyOk());

    QCOMPARE(m_prompts.messages().size(), 1);
    QCOMPARE(m_prompts.messages().first().text, QStringLiteral("The port map could not be written to /x/Velmora II.ini."));
    // The port is never closed, its number stays 1 and nothing is stored.
    QCOMPARE(port().closeCount, 0);
    QCOMPARE(port().commPort(), 1);
    QCOMPARE(storedProperties(*m_store), QStringList({"", "", "", ""}));
}

QTEST_GUILESS_MAIN(tst_PropertiesOk)
#include "tst_propertiesok.moc"
