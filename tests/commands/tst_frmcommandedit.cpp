/*
 * Drives the command editor window through its buttons, arrows and boxes, and checks what each
 * action does to the CommandTable's working and saved sets, to the command file, to the names
 * announced through namesChanged and to the editor's own boxes. init gives every test a fresh
 * working folder holding a written command file, and cleanup drops it again. The table-driven
 * operations test replays its setup steps, snapshots all of that state, runs one step and compares
 * the differences as short strings. Separate tests cover a save the file cannot take, per-box
 * typing limits, line breaks, the tab order and the duplicate-identifier warning. All questions
 * and messages go to a ScriptedPrompts, so they are counted instead of shown.
 */
#include "commandfiles.h"
#include "commands/commandtable.h"
#include "commands/ui/commandtextbox.h"
#include "commands/ui/frmcommandedit.h"
#include "scriptedprompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Object names of the ten boxes whose before/after texts operations compares: both index boxes
// plus the four content boxes of each kind, PRESS first.
const char *const contentBoxes[] = {"txtPressCmdIndex",          "PressCmdName",
                                    "PressCmd",                  "txtPressHexIdentifier",
                                    "txtPressTimeDelayIdentifier", "txtReleaseCmdIndex",
                                    "ReleaseCmdName",            "ReleaseCmd",
                                    "txtReleaseHexIdentifier",   "txtReleaseTimeDelayIdentifier"};

// The commands of a set that differ from `before`: "P2=name|text|hex|delay".
QString commandDiff(const CommandSlot *(*pick)(const CommandTable &, int), const CommandTable &now,
                    const CommandTable &before)
{
    // Slots run 1 to 10 and each has a PRESS and a RELEASE half, so up to twenty entries can
    // appear, in slot order and PRESS before RELEASE within a slot.
    QStringList out;
    for (int s = 1; s <= 10; ++s) {
        for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
            // pick chooses the working or the saved half of the table, so one function diffs
            // either set; both tables are read at the same slot number.
            const CommandSlot &a = *pick(now, s);
            const CommandSlot &b = *pick(before, s);
            // A half counts as changed only when at least one of its four fields differs;
            // identical halves are left out, so an empty string means nothing changed.
            if (a.name(k) == b.name(k) && a.text(k) == b.text(k) && a.hexId(k) == b.hexId(k)
                && a.delayId(k) == b.delayId(k))
                continue;
            // Shows the new values, not the old ones: for example, PRESS of slot 4 after a Save
            // becomes "P4=PN|PT|#|^".
            out << QStringLiteral("%1%2=%3|%4|%5|%6")
                       .arg(k == CommandKind::Press ? "P" : "R")
                       .arg(s)
                       .arg(QString::fromLatin1(a.name(k)), QString::fromLatin1(a.text(k)),
                            QString::fromLatin1(a.hexId(k)), QString::fromLatin1(a.delayId(k)));
        }
    }
    // Entries are joined with single spaces, which is how the expected columns in operations_data
    // are written.
    return out.join(QLatin1Char(' '));
}

// Adapters with the signature commandDiff expects, returning the address of the table's own slot.
const CommandSlot *workingSlot(const CommandTable &t, int s) { return &t.working(s); }
const CommandSlot *savedSlot(const CommandTable &t, int s) { return &t.saved(s); }

} // namespace

class TestCommandEdit : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // Each test starts in a new temporary folder, so a save in one test cannot leak into the
        // file read by the next.
        m_folder.reset(new TempWorkingFolder);
        QVERIFY(m_folder->isValid());
        // Every CommandTable built in the tests below reads this file from the current folder, so
        // the values the rows expect come from here.
        QVERIFY(writeCommandFile(taggedLines(80)));
    }
    // Releasing the folder here lets the next init build a fresh one.
    void cleanup() { m_folder.reset(); }

    // Each row sets up with the operations before "|", then measures what
    // the last one changes: the working set, the saved set, the names the
    // main window is told to show, the editor's boxes and the command file.
    // "type" fills the PRESS boxes with PN, PT, #, ^ and the RELEASE boxes
    // with RN, RT, %, &; P+ and R- step a selection; TP/TR are the Temp
    // buttons and SP/SR the Save buttons; "restore" is Restore Saved
    // Commands and "load" opens the editor afresh.
    void operations_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("working");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("file");

        // After TP only the PRESS half of slot 1 holds the typed values, so a fresh editor keeps
        // PN in the PRESS boxes while the RELEASE boxes, typed but never stored, go back to the
        // file's values.
        QTest::newRow("Load shows the working set") << "type TP" << "load" << "" << "" << ""
                                                    << "ReleaseCmdName=s1f7 ReleaseCmd=s1f8 "
                                                       "txtReleaseHexIdentifier=s1f3 txtReleaseTimeDelayIdentifier=s1f4"
                                                    << "";
        // Stepping changes only the selection, so the working and saved sets are untouched, but
        // the new slot's values fill the PRESS boxes and its name is announced.
        QTest::newRow("Step PRESS up") << "type" << "P+" << "" << "" << "s2f5/s1f7"
                                       << "txtPressCmdIndex=2 PressCmdName=s2f5 PressCmd=s2f6 "
                                          "txtPressHexIdentifier=s2f1 txtPressTimeDelayIdentifier=s2f2"
                                       << "";
        // Stepping down from slot 1 wraps round to slot 10.
        QTest::newRow("Step RELEASE down from 1") << "type" << "R-" << "" << "" << "s1f5/s10f7"
                                                  << "txtReleaseCmdIndex=10 ReleaseCmdName=s10f7 ReleaseCmd=s10f8 "
                                                     "txtReleaseHexIdentifier=s10f3 "
                                                     "txtReleaseTimeDelayIdentifier=s10f4"
                                                  << "";
        // Temp writes the working set only: saved and file stay as they were, and the new PRESS
        // name is announced at once.
        QTest::newRow("Temp PRESS") << "type" << "TP" << "P1=PN|PT|#|^" << "" << "PN/s1f7" << "" << "";
        QTest::newRow("Temp RELEASE") << "R+ type" << "TR" << "R2=RN|RT|%|&" << "" << "s1f5/RN" << "" << "";
        // Save writes the half to the working set, the saved set and the file together, at the
        // selected slot (4, after three steps up).
        QTest::newRow("Save PRESS") << "P+ P+ P+ type" << "SP" << "P4=PN|PT|#|^" << "P4=PN|PT|#|^" << "PN/s1f7"
                                    << "" << "P4=PN|PT|#|^";
        QTest::newRow("Save RELEASE") << "type" << "SR" << "R1=RN|RT|%|&" << "R1=RN|RT|%|&" << "s1f5/RN" << ""
                                      << "R1=RN|RT|%|&";
        QTest::newRow("Temp in slot 2, then Save in slot 5")
            << "P+ type TP P+ P+ P+ type" << "SP" << "P5=PN|PT|#|^" << "P5=PN|PT|#|^" << "PN/s1f7" << ""
            << "P5=PN|PT|#|^";
        // Restore puts all four changed halves back to their saved values and refills the boxes
        // from the selected slot 2; the saved set is read, not written.
        QTest::newRow("Restore after Temps in several slots")
            << "type TP TR P+ R+ type TP TR" << "restore"
            << "P1=s1f5|s1f6|s1f1|s1f2 R1=s1f7|s1f8|s1f3|s1f4 P2=s2f5|s2f6|s2f1|s2f2 R2=s2f7|s2f8|s2f3|s2f4" << ""
            << "s2f5/s2f7"
            << "PressCmdName=s2f5 PressCmd=s2f6 txtPressHexIdentifier=s2f1 txtPressTimeDelayIdentifier=s2f2 "
               "ReleaseCmdName=s2f7 ReleaseCmd=s2f8 txtReleaseHexIdentifier=s2f3 txtReleaseTimeDelayIdentifier=s2f4"
            << "";
        // A typed line break is accepted by Temp (see lineBreakInCommandBox), but Save leaves
        // everything unchanged and asks one question instead.
        QTest::newRow("Save refuses a line break it cannot store")
            << "type break" << "SP" << "" << "" << "" << "" << "";
    }
    void operations()
    {
        QFETCH(QString, setup);
        QFETCH(QString, op);
        QFETCH(QString, working);
        QFETCH(QString, saved);
        QFETCH(QString, names);
        QFETCH(QString, boxes);
        QFETCH(QString, file);

        // The table reads the command file that init wrote, so the slots start from the file's
        // values.
        CommandTable table(QDir::currentPath());
        table.loadCommandFile();
        ScriptedPrompts prompts;
        // Held in a unique_ptr so the "load" step can replace the window with a new one built on
        // the same table.
        auto editor = std::make_unique<frmCommandEdit>(table, prompts);
        QString shown;
        // The connection belongs to one editor, so it has to be made again each time "load"
        // creates a new one; the handler records the selected PRESS name and the selected RELEASE
        // name, joined by "/".
        const auto watch = [&] {
            QObject::connect(editor.get(), &frmCommandEdit::namesChanged, [&] {
                shown = QString::fromLatin1(table.selected(CommandKind::Press).pressName + "/"
                                            + table.selected(CommandKind::Release).releaseName);
            });
        };
        watch();

        // Decodes one step word; the final branch takes the two-letter button words, reading T/S
        // from the first letter and P/R from the second.
        const auto run = [&](const QString &o) {
            if (o == QLatin1String("type")) {
                setBoxes(editor.get(), {"PN", "PT", "#", "^", "RN", "RT", "%", "&"});
            } else if (o == QLatin1String("break")) {
                setBoxes(editor.get(), {"PN", "A\nB", "", "^", "RN", "RT", "%", "&"});
            } else if (o == QLatin1String("load")) {
                editor = std::make_unique<frmCommandEdit>(table, prompts);
                watch();
            } else if (o == QLatin1String("restore")) {
                click(editor.get(), "RestoreSaved");
            } else if (o.size() == 2 && (o[1] == QLatin1Char('+') || o[1] == QLatin1Char('-'))) {
                // Each arrow pair is a widget whose two tool buttons are found by the child names
                // "up" and "down".
                auto *arrows = editor->findChild<QWidget *>(o[0] == QLatin1Char('P') ? "PressIndexUpDn"
                                                                                     : "ReleaseIndexUpDn");
                QTest::mouseClick(arrows->findChild<QToolButton *>(o[1] == QLatin1Char('+') ? "up" : "down"),
                                  Qt::LeftButton);
            } else {
                const bool press = o[1] == QLatin1Char('P');
                click(editor.get(), o[0] == QLatin1Char('T') ? (press ? "TempSavePress" : "TempSaveRelease")
                                                             : (press ? "PressSave" : "ReleaseSave"));
            }
        };
        for (const QString &o : setup.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            run(o);

        // A copy of the whole table taken after setup, so the diffs below show only what the
        // single step under test changed.
        const CommandTable before = table;
        const QMap<QString, QString> boxesBefore = boxTexts(editor.get());
        // The file is reloaded into its own table both before and after the step, so the file
        // column reports what was written to disk, not what the table holds in memory.
        CommandTable fileBefore(QDir::currentPath());
        fileBefore.loadCommandFile();
        // Names and questions from the setup steps are cleared, so only the measured step can fill
        // them.
        shown.clear();
        prompts.asked.clear();

        run(op);

        QCOMPARE(commandDiff(workingSlot, table, before), working);
        QCOMPARE(commandDiff(savedSlot, table, before), saved);
        QCOMPARE(shown, names);
        QStringList boxChanges;
        const QMap<QString, QString> boxesAfter = boxTexts(editor.get());
        for (const char *name : contentBoxes) {
            const QString n = QLatin1String(name);
            if (boxesAfter[n] != boxesBefore[n])
                boxChanges << n + QLatin1Char('=') + boxesAfter[n];
        }
        QCOMPARE(boxChanges.join(QLatin1Char(' ')), boxes);
        CommandTable fileAfter(QDir::currentPath());
        fileAfter.loadCommandFile();
        // Only the saved halves of the two reloaded tables are compared.
        QCOMPARE(commandDiff(savedSlot, fileAfter, fileBefore), file);
        // Only the refused save asks anything.
        const bool refused = QTest::currentDataTag() == QLatin1String("Save refuses a line break it cannot store");
        QCOMPARE(prompts.asked.size(), refused ? 1 : 0);
        if (refused)
            QVERIFY(prompts.asked.first().text.contains(QLatin1String("line break")));
    }

    // A save the file cannot take is reported, and the saved set keeps it.
    void failedSaveIsReported()
    {
        // Swapping the command file for a folder of the same name makes the save's file write
        // fail.
        QVERIFY(QFile::remove(QStringLiteral("transmit.dat")));
        QVERIFY(QDir().mkdir(QStringLiteral("transmit.dat")));
        CommandTable table(QDir::currentPath());
        ScriptedPrompts prompts;
        frmCommandEdit editor(table, prompts);
        setBoxes(&editor, {"PN", "PT", "#", "^", "RN", "RT", "%", "&"});
        click(&editor, "PressSave");
        // The failure shows one message naming the file's full path, with a warning icon.
        QCOMPARE(prompts.messages().size(), 1);
        QVERIFY(prompts.messages().first().text.contains(QDir::current().absoluteFilePath("transmit.dat")));
        QCOMPARE(prompts.messages().first().icon, Prompts::Icon::Warning);
        // The saved set in memory still takes the new text even though the file could not be
        // written.
        QCOMPARE(table.saved(1).pressText, QByteArray("PT"));
    }

    // What the user may type into each box, and what a box shows of a
    // longer value that came from the file.
    void typingLimits_data()
    {
        QTest::addColumn<QString>("box");
        // With no limit, all 300 typed characters are expected to stay.
        QTest::addColumn<int>("limit");   // 0: none
        QTest::newRow("PRESS name") << "PressCmdName" << 15;
        QTest::newRow("RELEASE name") << "ReleaseCmdName" << 0;
        QTest::newRow("PRESS text") << "PressCmd" << 254;
        QTest::newRow("RELEASE text") << "ReleaseCmd" << 254;
        QTest::newRow("PRESS hex identifier") << "txtPressHexIdentifier" << 1;
        QTest::newRow("PRESS time-delay identifier") << "txtPressTimeDelayIdentifier" << 1;
        QTest::newRow("RELEASE hex identifier") << "txtReleaseHexIdentifier" << 1;
        QTest::newRow("RELEASE time-delay identifier") << "txtReleaseTimeDelayIdentifier" << 0;
    }
    void typingLimits()
    {
        QFETCH(QString, box);
        QFETCH(int, limit);
        CommandTable table(QDir::currentPath());
        ScriptedPrompts prompts;
        frmCommandEdit editor(table, prompts);
        QWidget *w = editor.findChild<QWidget *>(box);
        QVERIFY(w);
        const auto text = [&] {
            auto *line = qobject_cast<QLineEdit *>(w);
            return line ? line->text() : static_cast<CommandTextBox *>(w)->toPlainText();
        };
        const auto clear = [&] {
            if (auto *line = qobject_cast<QLineEdit *>(w))
                line->clear();
            else
                static_cast<CommandTextBox *>(w)->clear();
        };

        clear();
        // Longer than every limit tested here, so each limit is actually reached.
        const QString typed(300, QLatin1Char('x'));
        QTest::keyClicks(w, typed);
        QCOMPARE(text().size(), limit ? limit : 300);

        // A longer value shown from the table is shown whole, can be
        // shortened, and still takes no more typing.
        const QByteArray longer(limit + 5, 'y');
        // All four fields of slot 1 are filled in both halves, so whichever box is under test
        // shows the long value once the editor loads.
        for (CommandKind k : {CommandKind::Press, CommandKind::Release}) {
            CommandSlot &slot = table.working(1);
            // The accessors return references, so the chained assignment writes all four fields.
            slot.name(k) = slot.text(k) = slot.hexId(k) = slot.delayId(k) = longer;
        }
        editor.load();
        QCOMPARE(text(), QString::fromLatin1(longer));
        if (limit) {
            // Deletes one character at the end and types two; for a limit of 15 the loaded 20
            // characters drop to 19 and end at 20 again, the loaded length.
            QTest::keyClick(w, Qt::Key_End);
            QTest::keyClick(w, Qt::Key_Backspace);
            QTest::keyClicks(w, QStringLiteral("zz"));
            QCOMPARE(text().size(), longer.size());
        }
    }

    // A line break in a command box is CR LF in the command, two of the 254.
    void lineBreakInCommandBox()
    {
        CommandTable table(QDir::currentPath());
        ScriptedPrompts prompts;
        frmCommandEdit editor(table, prompts);
        auto *box = editor.findChild<CommandTextBox *>(QStringLiteral("PressCmd"));
        box->clear();
        // 251 characters plus CR LF fill 253 of the 254, so of the "ab" typed after the break only
        // "a" is stored.
        QTest::keyClicks(box, QString(251, QLatin1Char('x')));
        QTest::keyClick(box, Qt::Key_Return);
        QTest::keyClicks(box, QStringLiteral("ab"));
        click(&editor, "TempSavePress");
        QCOMPARE(table.working(1).pressText, QByteArray(251, 'x') + "\r\na");

        // High bytes and a CR LF set directly in the table must come back byte for byte after a
        // load and a Temp.
        table.working(1).pressText = "\xe9\xa0 A\r\nB";
        editor.load();
        click(&editor, "TempSavePress");
        QCOMPARE(table.working(1).pressText, QByteArray("\xe9\xa0 A\r\nB"));
    }

    void tabOrder()
    {
        CommandTable table(QDir::currentPath());
        ScriptedPrompts prompts;
        frmCommandEdit editor(table, prompts);
        // Focus and Tab need a shown, active window.
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        QStringList visited;
        for (int i = 0; i < 20; ++i) {
            QWidget *f = QApplication::focusWidget();
            QVERIFY(f);
            // The two arrows of a pair are one control.
            const QString name = qobject_cast<QToolButton *>(f) ? f->parentWidget()->objectName() : f->objectName();
            // Repeated names are merged, so each arrow pair is listed once even though both of its
            // buttons take focus.
            if (visited.isEmpty() || visited.last() != name)
                visited << name;
            QTest::keyClick(f, Qt::Key_Tab);
        }
        // 17 controls, two of which are arrow pairs taking two stops each, make 19 stops; the 20th
        // focus is PressSave again, which closes the loop.
        const QStringList expected = {
            "PressSave", "PressCmdName", "PressCmd", "ReleaseCmdName", "ReleaseCmd", "ReleaseSave",
            "TempSavePress", "TempSaveRelease", "RestoreSaved", "txtPressCmdIndex", "PressIndexUpDn",
            "txtReleaseCmdIndex", "ReleaseIndexUpDn", "txtPressHexIdentifier", "txtPressTimeDelayIdentifier",
            "txtReleaseHexIdentifier", "txtReleaseTimeDelayIdentifier", "PressSave"};
        QCOMPARE(visited, expected);
    }

    // Leaving an identifier box with the same text as the other box of its
    // pair warns and moves the focus to that other box.
    void duplicateIdentifiers_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<QStringList>("ids");   // press hex, press delay, release hex, release delay
        QTest::addColumn<QString>("focusAfter");   // empty: no message
        QTest::newRow("PRESS, leaving hex") << "txtPressHexIdentifier" << QStringList{"~", "~", "$", "^"}
                                            << "txtPressTimeDelayIdentifier";
        QTest::newRow("PRESS, leaving delay") << "txtPressTimeDelayIdentifier" << QStringList{"~", "~", "$", "^"}
                                              << "txtPressHexIdentifier";
        QTest::newRow("RELEASE, leaving delay") << "txtReleaseTimeDelayIdentifier"
                                                << QStringList{"$", "~", "#", "#"} << "txtReleaseHexIdentifier";
        // Two empty boxes also count as the same identifier.
        QTest::newRow("both empty") << "txtReleaseHexIdentifier" << QStringList{"$", "~", "", ""}
                                    << "txtReleaseTimeDelayIdentifier";
        QTest::newRow("different") << "txtPressHexIdentifier" << QStringList{"$", "~", "$", "~"} << "";
        // The comparison is case-sensitive: "a" and "A" do not warn.
        QTest::newRow("case differs") << "txtPressHexIdentifier" << QStringList{"a", "A", "$", "~"} << "";
        // Only the two boxes of the same half are compared; a PRESS box equal to a RELEASE box
        // does not warn.
        QTest::newRow("PRESS hex equal to RELEASE delay") << "txtPressHexIdentifier"
                                                          << QStringList{"~", "$", "$", "~"} << "";
    }
    void duplicateIdentifiers()
    {
        QFETCH(QString, leave);
        QFETCH(QStringList, ids);
        QFETCH(QString, focusAfter);
        CommandTable table(QDir::currentPath());
        ScriptedPrompts prompts;
        frmCommandEdit editor(table, prompts);
        const char *idBoxes[] = {"txtPressHexIdentifier", "txtPressTimeDelayIdentifier", "txtReleaseHexIdentifier",
                                 "txtReleaseTimeDelayIdentifier"};
        for (int i = 0; i < 4; ++i)
            editor.findChild<QLineEdit *>(idBoxes[i])->setText(ids[i]);
        editor.show();
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        auto *box = editor.findChild<QLineEdit *>(leave);
        // Focus is placed on the box being left directly, so the Tab that follows is what leaves
        // it.
        box->setFocus(Qt::MouseFocusReason);
        QCOMPARE(QApplication::focusWidget(), box);
        QTest::keyClick(box, Qt::Key_Tab);

        if (focusAfter.isEmpty()) {
            QCOMPARE(prompts.asked.size(), 0);
            return;
        }
        // A warning is one question with a fixed text and title, no icon and only an Ok button.
        QCOMPARE(prompts.asked.size(), 1);
        const auto q = prompts.asked.first();
        QCOMPARE(q.text, QStringLiteral("You cannot use the same identifier character for both HEX identifier and "
                                        "Time Delay identifier.  Please correct."));
        QCOMPARE(q.title, QStringLiteral("Duplicate Identifiers"));
        QCOMPARE(q.icon, Prompts::Icon::None);
        QCOMPARE(q.buttons, Prompts::Buttons::Ok);
        // Focus goes to the other box of the pair, not on to the next control in tab order.
        QCOMPARE(QApplication::focusWidget()->objectName(), focusAfter);
        // The check only warns: the boxes keep what was typed.
        QCOMPARE(editor.findChild<QLineEdit *>(leave)->text(), ids[QStringList(idBoxes, idBoxes + 4).indexOf(leave)]);
    }

private:
    static void click(frmCommandEdit *editor, const char *button)
    {
        // Buttons are found by object name; a missing one fails the check here.
        auto *b = editor->findChild<QPushButton *>(QLatin1String(button));
        QVERIFY(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Types into the eight boxes, PRESS then RELEASE: name, text, hex, delay.
    static void setBoxes(frmCommandEdit *editor, const QStringList &values)
    {
        const char *names[] = {"PressCmdName",   "PressCmd",   "txtPressHexIdentifier",   "txtPressTimeDelayIdentifier",
                               "ReleaseCmdName", "ReleaseCmd", "txtReleaseHexIdentifier", "txtReleaseTimeDelayIdentifier"};
        // Each box is cleared first, so the typed value replaces what the editor had loaded.
        for (int i = 0; i < 8; ++i) {
            QWidget *w = editor->findChild<QWidget *>(QLatin1String(names[i]));
            if (auto *line = qobject_cast<QLineEdit *>(w)) {
                line->clear();
            } else {
                static_cast<CommandTextBox *>(w)->clear();
            }
            // A "\n" in a value is typed as a Return key press between the parts, the way a user
            // would enter a line break.
            const QStringList lines = values[i].split(QLatin1Char('\n'));
            for (qsizetype l = 0; l < lines.size(); ++l) {
                if (l)
                    QTest::keyClick(w, Qt::Key_Return);
                QTest::keyClicks(w, lines[l]);
            }
        }
    }

    // Snapshot of the ten boxes in contentBoxes: a line box gives its text, a command box its
    // plain text.
    static QMap<QString, QString> boxTexts(frmCommandEdit *editor)
    {
        QMap<QString, QString> out;
        for (const char *name : contentBoxes) {
            QWidget *w = editor->findChild<QWidget *>(QLatin1String(name));
            auto *line = qobject_cast<QLineEdit *>(w);
            out.insert(QLatin1String(name), line ? line->text() : static_cast<CommandTextBox *>(w)->toPlainText());
        }
        return out;
    }

    // Owns the temporary working folder for the current test; reset by init and cleanup.
    std::unique_ptr<TempWorkingFolder> m_folder;
};

// A full application rather than a GUI-less one, because the tests show windows and move keyboard
// focus.
QTEST_MAIN(TestCommandEdit)
#include "tst_frmcommandedit.moc"
