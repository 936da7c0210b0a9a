// The Session window: its table follows the record in batches, filters by
// kind and by slot, shows bytes as text or HEX, copies and exports CSV, and
// plots reply times; the File menu starts and stops recordings.
#include "app/ui/frmterminal.h"
#include "app/ui/terminalapp.h"
#include "fakeclock.h"
#include "fakeport.h"
#include "readfile.h"
#include "scriptedprompts.h"
#include "temporarystore.h"
#include "transfer/sessioncsv.h"
#include "transfer/sessionrecorder.h"
#include "transfer/ui/frmsession.h"
#include "transfer/ui/sessioncontroller.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScatterSeries>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A recorded session: a typed Enter with its reply, PRESS 2 with its reply,
// a line event.
struct Session
{
    FakePort port;
    FakeClock clock;
    SessionTapPoint tap;
    // Members are built in declaration order, so the recorder is made after the port, clock and
    // tap it is given.
    SessionRecorder recorder{port, clock, tap};
    // Holds the recording file; the directory is removed along with the Session.
    QTemporaryDir dir;
    ScriptedPrompts prompts;

    // Builds the shared history at known clock times: Enter at 0 ms, its reply at 5, the command
    // at 65, its reply at 77 and the line event at 127. The later tests rely on these times, such
    // as the plot's 127 ms start.
    Session()
    {
        (void)recorder.start(dir.filePath(QStringLiteral("s.jsonl")));
        tap->sent("\r", SendCause::key());
        clock.advance(5);
        tap->received("OK,1");
        clock.advance(60);
        // Letting 60 ms pass before checkReplies closes the Enter's reply, so the table later
        // shows "5.000 / 5.000 ms" rather than "waiting".
        recorder.checkReplies();
        command(CommandStep::Step::Start);
        tap->sent("PWR\r", SendCause::command(true, 2, "power"));
        command(CommandStep::Step::End);
        clock.advance(12);
        // A one-byte reply, shown as "\\x06" in the table and as 06 in the CSV.
        tap->received(QByteArray("\x06", 1));
        clock.advance(50);
        recorder.checkReplies();
        // Line event 4 becomes an Event row whose Source reads "4".
        tap->lineEvent(4, QStringLiteral("Change in DSR Detected"), false);
    }
    // Emits one step of the slot 2 command named "power"; the table shows these rows with the
    // source "PRESS 2 power".
    void command(CommandStep::Step step)
    {
        CommandStep s;
        s.step = step;
        s.slot = 2;
        s.name = "power";
        tap->command(s);
    }
};

// Collects the display text of column c for each row, so that whole columns can be compared at
// once; gives an empty list when the model has no rows.
QStringList column(const SessionTableModel &m, int c)
{
    QStringList out;
    for (int r = 0; r < m.rowCount(); ++r)
        out << m.data(m.index(r, c)).toString();
    return out;
}

} // namespace

// Lets SendCause be a column type in the data-driven test below.
Q_DECLARE_METATYPE(SendCause)

class TestSessionWindow : public QObject
{
    Q_OBJECT
private slots:
    void tableShowsTheSession()
    {
        Session s;
        SessionTableModel m(s.recorder.history());
        // Entries already in the history appear only once sync() is called.
        QCOMPARE(m.rowCount(), 0);
        m.sync();
        // Eight rows: the recording row first, then the Enter, its reply, the command's start,
        // bytes and end, the command's reply, and the line event.
        QCOMPARE(column(m, SessionTableModel::DirectionColumn),
                 (QStringList{"Port", "TX", "RX", "Command", "TX", "Command", "RX", "Event"}));
        QCOMPARE(column(m, SessionTableModel::SourceColumn),
                 (QStringList{"recording", "key", "reply to Enter", "PRESS 2 power", "PRESS 2 power", "PRESS 2 power",
                              "reply to PRESS 2 power", "4"}));
        QCOMPARE(column(m, SessionTableModel::DataColumn),
                 (QStringList{"closed", "\\x0d", "OK,1", "start", "PWR\\x0d", "end", "\\x06", "Change in DSR Detected"}));
        // A command's reply time goes on its "end" row, not on its TX row.
        QCOMPARE(column(m, SessionTableModel::ReplyColumn),
                 (QStringList{"", "5.000 / 5.000 ms", "", "", "", "12.000 / 12.000 ms", "", ""}));
        // Milliseconds since the previous entry: the command start at 65 ms follows the reply at 5
        // ms, giving 60.000; the event at 127 follows the reply at 77, giving 50.000.
        QCOMPARE(column(m, SessionTableModel::SinceColumn),
                 (QStringList{"", "0.000", "5.000", "60.000", "0.000", "0.000", "12.000", "50.000"}));

        m.setHexDisplay(true);
        // In HEX mode each byte of "PWR\r" is shown as two hex digits in angle brackets.
        QCOMPARE(m.data(m.index(4, SessionTableModel::DataColumn)).toString(), QStringLiteral("<50><57><52><0D>"));

        // Slot 0 does not narrow the rows here: the reply to Enter, which has no slot, is kept
        // along with the command's reply.
        m.setFilter({SessionEntry::Kind::Rx, 0});
        QCOMPARE(column(m, SessionTableModel::SourceColumn), (QStringList{"reply to Enter", "reply to PRESS 2 power"}));
        // No kind means any kind; slot 2 keeps only the four rows of the PRESS command.
        m.setFilter({std::nullopt, 2});
        QCOMPARE(column(m, SessionTableModel::DirectionColumn), (QStringList{"Command", "TX", "Command", "RX"}));
        m.setFilter({std::nullopt, 3});
        // No entry has slot 3, so the filter leaves the table empty.
        QCOMPARE(m.rowCount(), 0);
    }

    // The Source column names each writer of sent bytes.
    void sourceColumnNamesTheWriter_data()
    {
        QTest::addColumn<SendCause>("cause");
        QTest::addColumn<QString>("shown");
        QTest::newRow("key") << SendCause::key() << "key";
        QTest::newRow("release") << SendCause::command(false, 7, "off") << "RELEASE 7 off";
        // A file cause shows its path and byte offset.
        QTest::newRow("file") << SendCause::fromFile(QStringLiteral("/tmp/a.txt"), 256) << "file /tmp/a.txt @ 256";
        QTest::newRow("dial") << SendCause::dial() << "dial";
        QTest::newRow("hang up") << SendCause::hangup() << "hang up";
        // A script cause shows its path and line.
        QTest::newRow("script") << SendCause::script(QStringLiteral("/home/u/boot.lua"), 14) << "script /home/u/boot.lua:14";
        QTest::newRow("transfer") << SendCause::transfer(QStringLiteral("YMODEM")) << "transfer YMODEM";
    }
    void sourceColumnNamesTheWriter()
    {
        QFETCH(SendCause, cause);
        QFETCH(QString, shown);
        FakePort port;
        FakeClock clock;
        SessionTapPoint tap;
        SessionRecorder recorder{port, clock, tap};
        QTemporaryDir dir;
        QVERIFY(recorder.start(dir.filePath(QStringLiteral("s.jsonl"))));
        tap->sent("A", cause);
        SessionTableModel m(recorder.history());
        m.sync();
        // The recording row always comes first, so the sent bytes are the second row.
        QCOMPARE(column(m, SessionTableModel::SourceColumn), (QStringList{"recording", shown}));
    }

    // New entries reach the table only at sync(), in one insertion; replies
    // learnt later change their row; the oldest rows go with the history's.
    void tableFollowsInBatches()
    {
        Session s;
        SessionTableModel m(s.recorder.history());
        m.sync();
        // takeNewReplies hands over the replies learnt since the last call; the fixture has two,
        // Enter and PRESS.
        QCOMPARE(m.takeNewReplies().size(), 2);
        const int before = m.rowCount();
        QSignalSpy inserted(&m, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&m, &QAbstractItemModel::dataChanged);
        // One send and 100 replies are recorded, but the rows stay the same until the next sync.
        s.tap->sent("\r", SendCause::key());
        for (int i = 0; i < 100; ++i)
            s.tap->received("x");
        QCOMPARE(m.rowCount(), before);
        m.sync();
        // A single rowsInserted signal covers all 101 new rows.
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(m.rowCount(), before + 101);
        // The clock has not moved since the send and checkReplies has not run, so the reply is
        // still open.
        QCOMPARE(m.data(m.index(before, SessionTableModel::ReplyColumn)).toString(), QStringLiteral("waiting"));
        s.clock.advance(50);
        s.recorder.checkReplies();
        m.sync();
        // Closing the reply changes the existing row with one dataChanged signal instead of adding
        // a row.
        QCOMPARE(changed.size(), 1);
        // The x came at the same clock time as the \r, so both the first and the end times are 0.
        QCOMPARE(m.data(m.index(before, SessionTableModel::ReplyColumn)).toString(), QStringLiteral("0.000 / 0.000 ms"));
        QCOMPARE(m.takeNewReplies().size(), 1);

        // maxEntries further entries push every older one out of the history. The table follows,
        // so row 0 is now a "y".
        for (qsizetype i = 0; i < SessionHistory::maxEntries; ++i)
            s.tap->received("y");
        m.sync();
        QCOMPARE(m.rowCount(), int(SessionHistory::maxEntries));
        QCOMPARE(m.data(m.index(0, SessionTableModel::DataColumn)).toString(), QStringLiteral("y"));

        // A new recording starts the table afresh.
        QVERIFY(s.recorder.start(s.dir.filePath(QStringLiteral("t.jsonl"))));
        m.sync();
        // Only the new recording's own row remains.
        QCOMPARE(column(m, SessionTableModel::SourceColumn), QStringList{"recording"});
    }

    // A command that sent nothing waits for no reply; one that did, does.
    void onlyCommandsThatSentWaitForAReply()
    {
        Session s;
        // A start and an end with nothing sent between them.
        s.command(CommandStep::Step::Start);
        s.command(CommandStep::Step::End);
        SessionTableModel m(s.recorder.history());
        m.sync();
        const int end = m.rowCount() - 1;
        QCOMPARE(m.data(m.index(end, SessionTableModel::DataColumn)).toString(), QStringLiteral("end"));
        // Nothing was sent, so no reply time is shown, not even "waiting".
        QCOMPARE(m.data(m.index(end, SessionTableModel::ReplyColumn)).toString(), QString());
        s.command(CommandStep::Step::Start);
        s.tap->sent("X", SendCause::command(true, 2, "power"));
        s.command(CommandStep::Step::End);
        m.sync();
        // Here "X" was sent inside the command, so its end row waits for a reply.
        QCOMPARE(m.data(m.index(m.rowCount() - 1, SessionTableModel::ReplyColumn)).toString(), QStringLiteral("waiting"));
    }

    void csvHoldsTheRecordFields()
    {
        Session s;
        SessionTableModel m(s.recorder.history());
        m.sync();
        // Rows end in "\r\n", so splitting on '\n' leaves a '\r' at the end of each line.
        const QList<QByteArray> lines = sessionCsv(m).split('\n');
        QCOMPARE(lines.first(),
                 QByteArray("n,t,s,kind,source,slot,name,file,offset,hex,text,detail,reply_to,reply_first_ms,reply_end_ms\r"));
        // A header, eight rows, and an empty piece after the final newline.
        QCOMPARE(lines.size(), 10);
        // lines[1] is the recording row, so lines[2] is entry 2, the Enter: time in seconds, bytes
        // as hex and as escaped text, and reply times in ms.
        QVERIFY2(lines[2].endsWith(",0.000000,tx,key,,,,,0d,\\x0d,,,5.000,5.000\r"), lines[2].constData());
        // Text containing a comma is quoted, and reply_to 2 points back to the Enter entry.
        QVERIFY2(lines[3].endsWith(",0.005000,rx,,,,,,4f4b2c31,\"OK,1\",,2,,\r"), lines[3].constData());
        // The command's end row at 0.065 s carries its 12 ms reply.
        QVERIFY2(lines[6].endsWith(",0.065000,command,press,2,power,,,,,end,,12.000,12.000\r"), lines[6].constData());
    }

    void windowCopiesExportsAndPlots()
    {
        Session s;
        frmSession w(s.recorder.history(), s.prompts);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *table = w.findChild<QTableView *>(QStringLiteral("tblSession"));
        // The window shows the eight rows without the test calling sync.
        QCOMPARE(table->model()->rowCount(), 8);

        // Live: a new entry shows within the refresh interval.
        s.tap->received("late");
        // QTRY polls for up to 2000 ms while the window's periodic refresh picks up the new entry.
        QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 9, 2000);

        auto *chart = w.findChild<QChartView *>(QStringLiteral("chtReplyTimes"))->chart();
        QStringList plotted;
        // Each series is named after a sender; each point is the send time in seconds against the
        // reply time in ms: Enter at 0 s with 5 ms, PRESS at 0.065 s with 12 ms.
        for (QAbstractSeries *series : chart->series()) {
            for (const QPointF &p : static_cast<QScatterSeries *>(series)->points())
                plotted << QStringLiteral("%1 %2 %3").arg(series->name()).arg(p.x()).arg(p.y());
        }
        QCOMPARE(plotted, (QStringList{"Enter 0 5", "PRESS 2 0.065 12"}));

        // Index 2 leaves only the three received rows: the two replies and "late".
        w.findChild<QComboBox *>(QStringLiteral("cboKind"))->setCurrentIndex(2);
        QCOMPARE(table->model()->rowCount(), 3);
        // Row 1 of the filtered view is the reply to PRESS.
        table->selectRow(1);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdCopy")), Qt::LeftButton);
        const QString copied = QApplication::clipboard()->text();
        QVERIFY2(copied.endsWith(QStringLiteral("\tRX\treply to PRESS 2 power\t\\x06\t\n")), qPrintable(copied));
        // Only the one selected row is copied, as tab-separated columns ending in a newline.
        QCOMPARE(copied.count(QLatin1Char('\n')), 1);

        const QString csv = s.dir.filePath(QStringLiteral("rx.csv"));
        s.prompts.files << csv;
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdExportCsv")), Qt::LeftButton);
        // The export follows the filter: a header plus the three received rows.
        QCOMPARE(readFile(csv).count('\n'), 4);
        QVERIFY(readFile(csv).contains(",rx,,,,,,6c617465,late,"));
        // An existing file is replaced only on Yes.
        s.prompts.files << csv;
        // The second export goes to the same path with No to the replace question, and the file
        // keeps its four lines although all rows are now shown.
        s.prompts.answers << Prompts::Answer::No;
        w.findChild<QComboBox *>(QStringLiteral("cboKind"))->setCurrentIndex(0);
        QTest::mouseClick(w.findChild<QPushButton *>(QStringLiteral("cmdExportCsv")), Qt::LeftButton);
        QCOMPARE(readFile(csv).count('\n'), 4);
        // No prompt appeared beyond the scripted ones.
        QCOMPARE(s.prompts.unexpected, 0);
    }

    // A long session of replies: the plot keeps the newest reply times, at
    // most a quarter over its bound, the oldest going first.
    void plotKeepsTheNewestReplies()
    {
        Session s;
        frmSession w(s.recorder.history(), s.prompts);
        auto *chart = w.findChild<QChartView *>(QStringLiteral("chtReplyTimes"))->chart();
        // Gathers the x values of every series, sorted, so the oldest is first and the newest
        // last.
        const auto plotted = [chart] {
            QList<double> xs;
            for (QAbstractSeries *series : chart->series()) {
                for (const QPointF &p : static_cast<QScatterSeries *>(series)->points())
                    xs << p.x();
            }
            std::sort(xs.begin(), xs.end());
            return xs;
        };
        const qint64 startMs = 127;   // the Session fixture's clock when it is made
        // Records half as many replies again as the plot may keep, so the oldest must be dropped.
        const qsizetype total = frmSession::maxPlotted + frmSession::maxPlotted / 2;
        // Each round takes 61 ms: a reply 1 ms after the Enter, then 60 ms before checkReplies
        // closes it.
        for (qsizetype i = 0; i < total; ++i) {
            s.tap->sent("\r", SendCause::key());
            s.clock.advance(1);
            s.tap->received("x");
            s.clock.advance(60);
            s.recorder.checkReplies();
            // Every 1000 rounds the window refreshes and the point count must stay within a
            // quarter over maxPlotted.
            if (i % 1000 == 999) {
                w.refresh();
                QVERIFY(plotted().size() <= frmSession::maxPlotted + frmSession::maxPlotted / 4);
            }
        }
        w.refresh();
        const QList<double> xs = plotted();
        QVERIFY(xs.size() >= frmSession::maxPlotted);
        QVERIFY(xs.size() <= frmSession::maxPlotted + frmSession::maxPlotted / 4);
        // The newest reply is there, and every one before it back to the oldest kept.
        QCOMPARE(xs.last(), double(startMs + 61 * (total - 1)) / 1000);
        // The first kept point is xs.size() rounds back from the end, so the kept points are
        // exactly the newest ones with no gaps.
        QCOMPARE(xs.first(), double(startMs + 61 * (total - xs.size())) / 1000);
    }

    // File > Record Session... (replacing or adding to a file), Stop
    // Recording, and Session... following the display mode.
    void fileMenuRecords()
    {
        FakePort port;
        FakeClock clock;
        ScriptedPrompts prompts;
        TemporaryStore settings;
        // The whole terminal app runs over the fake port, clock, prompts and settings.
        TerminalApp app(port, clock, prompts, settings, settings.folder());
        frmTerminal *w = app.window();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("kept.jsonl"));
        // The file already exists with one line, so recording into it asks whether to replace it.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old\n");
        old.close();

        // Stop Recording is disabled while nothing is recording.
        QVERIFY(!w->menuItem(QStringLiteral("mnuStopRecording"))->isEnabled());
        // One trigger uses both scripted files and both answers. After the final No, the old line
        // stays ahead of the new records, so the recording adds to the file.
        prompts.files << path << path;
        prompts.answers << Prompts::Answer::Cancel << Prompts::Answer::No;
        w->menuItem(QStringLiteral("mnuRecordSession"))->trigger();
        QVERIFY(app.recorder()->recording());
        QVERIFY(w->menuItem(QStringLiteral("mnuStopRecording"))->isEnabled());
        w->menuItem(QStringLiteral("mnuStopRecording"))->trigger();
        QVERIFY(!app.recorder()->recording());
        QVERIFY(readFile(path).startsWith("old\n{\"n\":1,"));
        // Two messages were shown, the first being the replace question naming the path.
        QCOMPARE(prompts.messages().size(), 2);
        QCOMPARE(prompts.messages().first().text, QStringLiteral("Replace existing file - ") + path + QStringLiteral("?"));

        prompts.files << path;
        prompts.answers << Prompts::Answer::Yes;
        // With Yes, the old content is gone and the file starts at the first record.
        w->menuItem(QStringLiteral("mnuRecordSession"))->trigger();
        QVERIFY(readFile(path).startsWith("{\"n\":1,"));

        w->menuItem(QStringLiteral("mnuSession"))->trigger();
        frmSession *session = app.session()->sessionWindow();
        QVERIFY(session->isVisible());
        QVERIFY(!session->model().hexDisplay());
        // The HEX choice on the main window switches the Session window's table to hex display.
        w->findChild<QRadioButton *>(QStringLiteral("HEX"))->setChecked(true);
        QVERIFY(session->model().hexDisplay());
        QCOMPARE(prompts.unexpected, 0);
    }
};

// Supplies main with an application object, which the widget tests and the clipboard need.
QTEST_MAIN(TestSessionWindow)
#include "tst_sessionwindow.moc"
