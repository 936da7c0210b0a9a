// The File menu's protocol transfer items in the main window, on the fake
// port, the fake clock and scripted prompts.
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "display/ui/paneedit.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "temporarystore.h"
#include "transfer/ui/frmtransferprogress.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Fixture
{
    explicit Fixture(SettingsStore &store, const QString &folder) : settings(store), app(port, clock, prompts, settings, folder) {}
    SettingsStore &settings;
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    TerminalApp app;
    frmTerminal *w = app.window();

    QAction *item(const char *name) const { return w->menuItem(QLatin1String(name)); }
    void deliver() { QCoreApplication::processEvents(); }
};

// A far end's sz starting: ZRQINIT as a hex header.
const QByteArray zrqinit = QByteArray("**\x18" "B0000000000000000\r\x8a\x11", 22);

} // namespace

class TestProtocolMenu : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<TemporaryStore> m_store;

private slots:
    void init() { m_store = std::make_unique<TemporaryStore>(); }

    // The group stands below the File menu's items, above Exit; nothing
    // that was there moves.
    void fileMenuGroup()
    {
        Fixture f(*m_store, m_dir.path());
        QMenu *file = f.w->findChild<QMenu *>(QStringLiteral("mnuFile"));
        QVERIFY(file);
        QStringList names;
        for (QAction *a : file->actions())
            names << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
        QCOMPARE(names, (QStringList{"mnuClrDisplay", "mnuCmdEdit", "mnuOpenLog", "mnuCloseLog", "-", "mnuSendText", "-",
                                     "mnuRecordSession", "mnuStopRecording", "mnuSession", "-", "mnuSendProtocol",
                                     "mnuReceiveProtocol", "mnuAutoReceive", "-", "mnuFileExit"}));
        QCOMPARE(f.item("mnuSendProtocol")->text(), QStringLiteral("Send with Protocol..."));
        QCOMPARE(f.item("mnuReceiveProtocol")->text(), QStringLiteral("Receive with Protocol..."));
        QCOMPARE(f.item("mnuAutoReceive")->text(), QStringLiteral("Receive Automatically"));
        QVERIFY(f.item("mnuAutoReceive")->isCheckable());
    }

    // Receive Automatically is off at first, kept in [Options] as it is
    // changed, and read back at the next start.
    void autoReceiveKept()
    {
        {
            Fixture f(*m_store, m_dir.path());
            f.app.startUp();
            QVERIFY(!f.item("mnuAutoReceive")->isChecked());
            f.item("mnuAutoReceive")->trigger();
            QCOMPARE(m_store->store().text(QStringLiteral("Options/AutoReceive")), QStringLiteral("True"));
        }
        Fixture f(*m_store, m_dir.path());
        f.app.startUp();
        QVERIFY(f.item("mnuAutoReceive")->isChecked());
        f.item("mnuAutoReceive")->trigger();
        QCOMPARE(m_store->store().text(QStringLiteral("Options/AutoReceive")), QStringLiteral("False"));
    }

    // The progress window's figures: file, bytes of the total, rate, time
    // left, retries and errors.
    void progressFigures()
    {
        frmTransferProgress window;
        window.startTransfer(QStringLiteral("YMODEM"), true);
        QCOMPARE(window.windowTitle(), QStringLiteral("YMODEM Send"));
        TransferStatus s;
        s.progress.file = QStringLiteral("boot.img");
        s.progress.bytes = 5120;
        s.progress.total = 10240;
        s.progress.retries = 2;
        s.progress.errors = 1;
        s.bytesPerSecond = 1024.4;
        s.secondsLeft = 65;
        window.setStatus(s);
        const QLocale l;
        QCOMPARE(window.fileText(), QStringLiteral("File: boot.img"));
        QCOMPARE(window.bytesText(), QStringLiteral("%1 of %2 bytes").arg(l.toString(5120), l.toString(10240)));
        QCOMPARE(window.rateText(), QStringLiteral("%1 bytes/s, 1:05 left").arg(l.toString(1024)));
        QCOMPARE(window.countsText(), QStringLiteral("Retries: 2   Errors: 1"));
        // A size the far end did not give, a rate not yet known.
        s.progress.total = -1;
        s.secondsLeft = -1;
        s.bytesPerSecond = 0;
        window.setStatus(s);
        QCOMPARE(window.bytesText(), QStringLiteral("%1 bytes").arg(l.toString(5120)));
        QCOMPARE(window.rateText(), QStringLiteral("0 bytes/s"));
        // Escape presses Cancel while a transfer runs, and not after.
        QSignalSpy cancels(&window, &frmTransferProgress::cancelRequested);
        window.reject();
        QCOMPARE(cancels.size(), 1);
        window.finishTransfer();
        QVERIFY(!window.isVisible());
        window.reject();
        QCOMPARE(cancels.size(), 1);
    }

    // With it on, a far end's ZMODEM start begins a receive: the start
    // bytes leave the pane, which gets a line for the start; the progress
    // window shows, its Cancel sends ZMODEM's cancel. Off, the start is
    // shown as it came and nothing is sent.
    void zmodemStartInTheStream_data()
    {
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }
    void zmodemStartInTheStream()
    {
        QFETCH(bool, on);
        Fixture f(*m_store, m_dir.path());
        f.app.startUp();
        f.item("mnuOpen")->trigger();
        QVERIFY(f.port.portOpen());
        if (on)
            f.item("mnuAutoReceive")->trigger();
        f.port.writes.clear();
        f.port.receive("rz waiting\r\n" + zrqinit);
        f.deliver();
        f.deliver();
        const QByteArray pane = f.w->txtTerm()->pane().text();
        auto *progress = f.w->findChild<frmTransferProgress *>();
        QVERIFY(progress);
        if (!on) {
            QVERIFY2(pane.contains("B00000000"), pane.constData());
            QVERIFY(f.port.written().isEmpty());
            QVERIFY(!progress->isVisible());
            QVERIFY(f.item("mnuSendProtocol")->isEnabled());
            return;
        }
        QVERIFY2(pane.contains("rz waiting"), pane.constData());
        QVERIFY2(!pane.contains("B00"), pane.constData());
        // The text before the start comes first, then the transfer's line.
        QVERIFY2(pane.indexOf("rz waiting") < pane.indexOf("[ZMODEM receive started]"), pane.constData());
        // Our ZRINIT went out.
        QVERIFY2(f.port.written().startsWith("**\x18" "B01"), f.port.written().toHex().constData());
        QVERIFY(progress->isVisible());
        QCOMPARE(progress->windowTitle(), QStringLiteral("ZMODEM Receive"));
        QVERIFY(!f.item("mnuSendProtocol")->isEnabled());
        QVERIFY(!f.item("mnuReceiveProtocol")->isEnabled());
        f.port.writes.clear();
        progress->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        QVERIFY2(f.port.written().contains(QByteArray(5, '\x18')), f.port.written().toHex().constData());
        QCOMPARE(f.prompts.asked.size(), 0);
    }
};

QTEST_MAIN(TestProtocolMenu)
#include "tst_protocolmenu.moc"
