// The command line: --help and --version answer without a display, and
// --data-folder makes the per-user data folder the program's current
// directory, creating it when missing. The last cases run the built program.
#include "app/startoptions.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace {

// The program's environment without any display, so that only an answer
// that needs none can succeed.
QProcessEnvironment withoutDisplay(const QString &configHome)
{
    // Starts from the test runner's own environment, so paths and libraries stay as they are, then
    // removes the three variables through which a display or a platform plugin could be found.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    // The per-user configuration is pointed into the given folder, so the started program reads
    // and writes no settings of the person running the tests.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return env;
}

} // namespace

class TestStartOptions : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    // Every case below builds its paths inside m_dir, so a temporary folder that could not be made
    // stops the whole run here.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void dataFolderPath_data()
    {
        QTest::addColumn<QString>("xdgDataHome");
        QTest::addColumn<QString>("expected");
        // Each row pairs an XDG_DATA_HOME value with the folder expected for the home
        // /home/operator; a trailing slash is not doubled, so "/srv/data/" still gives
        // "/srv/data/velmora".
        QTest::newRow("set") << "/srv/data" << "/srv/data/velmora";
        QTest::newRow("set with a trailing slash") << "/srv/data/" << "/srv/data/velmora";
        // An empty value and a relative one ("data") both fall back to the home's .local/share, so
        // only an absolute XDG_DATA_HOME is taken.
        QTest::newRow("unset") << "" << "/home/operator/.local/share/velmora";
        QTest::newRow("relative, not used") << "data" << "/home/operator/.local/share/velmora";
    }

    void dataFolderPath()
    {
        QFETCH(QString, xdgDataHome);
        QFETCH(QString, expected);
        // The leading "::" reaches the free function, which has the same name as this slot.
        QCOMPARE(::dataFolderPath(xdgDataHome, QStringLiteral("/home/operator")), expected);
    }

    void optionsRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("dataFolder");
        QTest::addColumn<bool>("asksForText");
        QTest::addColumn<QString>("record");
        // Relative file arguments are expected to be resolved against the test's current directory
        // as it is when the table is built.
        const QString here = QDir::currentPath();
        QTest::newRow("none") << QStringList{"velmora"} << false << false << QString();
        QTest::newRow("data folder") << QStringList{"velmora", "--data-folder"} << true << false << QString();
        QTest::newRow("version") << QStringList{"velmora", "--version"} << false << true << QString();
        QTest::newRow("short help") << QStringList{"velmora", "-h"} << false << true << QString();
        // Help is found even when another option comes first, and the data folder flag is still
        // read from the same arguments.
        QTest::newRow("help after the data folder") << QStringList{"velmora", "--data-folder", "--help"} << true << true
                                                    << QString();
        // After "--" the next word is a positional argument, so neither the parser nor asksForText
        // treats it as --version.
        QTest::newRow("after the end of the options") << QStringList{"velmora", "--", "--version"} << false << false
                                                      << QString();
        // With the current directory /x, "s.jsonl" is expected as "/x/s.jsonl"; --record consumes
        // its value, and the later --data-folder is still seen.
        QTest::newRow("record, relative") << QStringList{"velmora", "--record", "s.jsonl", "--data-folder"} << true
                                          << false << here + QStringLiteral("/s.jsonl");
        // The "=" form carries the whole value, space included, and an absolute path is kept
        // unchanged.
        QTest::newRow("record, absolute") << QStringList{"velmora", "--record=/var/tmp/a b.jsonl"} << false << false
                                          << QStringLiteral("/var/tmp/a b.jsonl");
    }

    void optionsRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, dataFolder);
        QFETCH(bool, asksForText);
        QFETCH(QString, record);
        QCommandLineParser parser;
        StartOptions::addTo(parser);
        // The parse must succeed before from() is asked; on failure the parser's error text
        // becomes the test's message.
        QVERIFY2(parser.parse(arguments), qPrintable(parser.errorText()));
        QCOMPARE(StartOptions::from(parser).dataFolder, dataFolder);
        QCOMPARE(StartOptions::from(parser).record, record);
        // asksForText takes the raw argument list, not the parser, so it can answer before any
        // parser or display exists.
        QCOMPARE(StartOptions::asksForText(arguments), asksForText);
    }

    void replayOptionsRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asksForReplay");
        QTest::addColumn<QString>("replay");
        QTest::addColumn<QString>("pty");
        const QString here = QDir::currentPath();
        QTest::newRow("none") << QStringList{"velmora"} << false << QString() << QString();
        // Both --replay and --pty values are made absolute the same way; in the next row "dev"
        // becomes the current directory plus "/dev".
        QTest::newRow("replay and pty") << QStringList{"velmora", "--replay", "s.jsonl", "--pty", "/tmp/dev"} << true
                                        << here + QStringLiteral("/s.jsonl") << QStringLiteral("/tmp/dev");
        QTest::newRow("with an equals sign") << QStringList{"velmora", "--pty=dev", "--replay=/var/s.jsonl"} << true
                                             << QStringLiteral("/var/s.jsonl") << here + QStringLiteral("/dev");
        // As with --version, "--replay" after "--" is positional and asks for no replay.
        QTest::newRow("after the end of the options") << QStringList{"velmora", "--", "--replay"} << false << QString()
                                                      << QString();
    }

    void replayOptionsRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asksForReplay);
        QFETCH(QString, replay);
        QFETCH(QString, pty);
        QCommandLineParser parser;
        StartOptions::addTo(parser);
        QVERIFY2(parser.parse(arguments), qPrintable(parser.errorText()));
        // asksForReplay works on the raw list like asksForText, while replay and pty are read from
        // the parsed options.
        QCOMPARE(StartOptions::asksForReplay(arguments), asksForReplay);
        QCOMPARE(StartOptions::from(parser).replay, replay);
        QCOMPARE(StartOptions::from(parser).pty, pty);
    }

    void scriptOptionsRead_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("asksForScript");
        // The six values are compared in this fixed order, and an option that was not given reads
        // as an empty string.
        QTest::addColumn<QStringList>("values");   // script, port, device, settings, junit, timeout
        const QString here = QDir::currentPath();
        QTest::newRow("none") << QStringList{"velmora"} << false << QStringList{"", "", "", "", "", ""};
        // Only --script and --junit are file paths and are made absolute; --port, --settings and
        // --timeout keep their text as given, and --device stays empty because it is absent.
        QTest::newRow("all") << QStringList{"velmora", "--script", "a.lua", "--port", "2", "--settings", "19200,e,7,1",
                                            "--junit", "r.xml", "--timeout", "30"}
                             << true
                             << QStringList{here + "/a.lua", "2", "", "19200,e,7,1", here + "/r.xml", "30"};
        QTest::newRow("with equals signs")
            << QStringList{"velmora", "--device=/dev/ttyUSB0", "--script=/s/b.lua"} << true
            << QStringList{"/s/b.lua", "", "/dev/ttyUSB0", "", "", ""};
        QTest::newRow("after the end of the options") << QStringList{"velmora", "--", "--script"} << false
                                                      << QStringList{"", "", "", "", "", ""};
        // "--scripts" is not an option: asksForScript must not match it by prefix, and the parser
        // refuses it, which is checked further down.
        QTest::newRow("a longer option's name") << QStringList{"velmora", "--scripts"} << false
                                                << QStringList{"", "", "", "", "", ""};
    }

    void scriptOptionsRead()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, asksForScript);
        QFETCH(QStringList, values);
        // asksForScript is checked on the raw list before parsing, because the "a longer option's
        // name" row does not parse.
        QCOMPARE(StartOptions::asksForScript(arguments), asksForScript);
        QCommandLineParser parser;
        StartOptions::addTo(parser);
        // This row leaves the slot once the refusal is confirmed, since from() would have nothing
        // valid to read.
        if (QTest::currentDataTag() == QByteArray("a longer option's name")) {
            QVERIFY(!parser.parse(arguments));
            return;
        }
        QVERIFY2(parser.parse(arguments), qPrintable(parser.errorText()));
        const StartOptions o = StartOptions::from(parser);
        // Gathering the fields into one list lets a single comparison report all six values at
        // once.
        QCOMPARE(QStringList({o.script, o.port, o.device, o.settings, o.junit, o.timeout}), values);
    }

    void enterFolderCreatesTheMissingFoldersAndMakesItCurrent()
    {
        const QString start = QDir::currentPath();
        // The folder lies three levels below m_dir, none of them existing yet, so enterFolder has
        // to create every missing parent.
        const QString folder = m_dir.filePath(QStringLiteral("new/share/velmora"));
        // enterFolder returns a Result whose error() text is printed when ok() is false.
        const Result r = enterFolder(folder);
        QVERIFY2(r.ok(), qPrintable(r.error()));
        QCOMPARE(QDir::currentPath(), folder);
        // A second start finds the folder in place.
        QVERIFY(QDir::setCurrent(start));
        QVERIFY(enterFolder(folder).ok());
        QCOMPARE(QDir::currentPath(), folder);
        QVERIFY(QDir::setCurrent(start));
    }

    void enterFolderBlockedByAFileLeavesTheCurrentDirectory()
    {
        const QString start = QDir::currentPath();
        // A plain file is put at the path enterFolder is asked to enter, so that folder can be
        // neither created nor entered.
        QFile file(m_dir.filePath(QStringLiteral("velmora")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const Result r = enterFolder(file.fileName());
        QVERIFY(!r.ok());
        // The error names both the blocked path and the directory the program stays in.
        QVERIFY2(r.error().contains(file.fileName()), qPrintable(r.error()));
        QVERIFY2(r.error().contains(start), qPrintable(r.error()));
        // A failed enterFolder leaves the current directory untouched.
        QCOMPARE(QDir::currentPath(), start);
    }

    void versionAndHelpAnswerWithoutADisplay()
    {
        QProcess program;
        // With no display in the environment, exit code 0 shows that --version is answered before
        // anything that needs a display.
        program.setProcessEnvironment(withoutDisplay(m_dir.path()));
        // VELMORA_PROGRAM must expand to a string literal naming the built program, as
        // QStringLiteral requires.
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--version")});
        // Each wait allows up to twenty seconds, so a program that hangs fails the case instead of
        // blocking the run.
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // The version answer is compared as the exact line, ending in a single newline, on
        // standard output.
        QCOMPARE(program.readAllStandardOutput(), QByteArray("Velmora II 2.1 Beta\n"));

        // The same QProcess object is started again once its first run has finished.
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        const QByteArray help = program.readAllStandardOutput();
        // Options that take a value are listed with the value's name in angle brackets, as
        // QCommandLineParser prints them.
        QVERIFY2(help.contains("--data-folder") && help.contains("--version") && help.contains("--record <file>"),
                 help.constData());
        QVERIFY2(help.contains("--replay <record>") && help.contains("--pty <link>"), help.constData());
        // Each missing script option is reported by its own text.
        for (const char *option : {"--script <file>", "--port <n>", "--device <path>", "--settings <settings>",
                                   "--junit <file>", "--timeout <seconds>"})
            QVERIFY2(help.contains(option), option);
    }

    // The manual page tells of every option --help lists, with its
    // argument, so that a new option is not left out of it.
    void manualPageHasEveryOption()
    {
        QProcess program;
        program.setProcessEnvironment(withoutDisplay(m_dir.path()));
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--help")});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        // The help text is decoded with the local 8-bit codec, since it arrives as the process's
        // raw standard output.
        const QString help = QString::fromLocal8Bit(program.readAllStandardOutput());
        // VELMORA_MANUAL names the manual page's roff source, read as UTF-8.
        QFile file(QStringLiteral(VELMORA_MANUAL));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The entries of the OPTIONS section: the line after each ".TP".
        const QString manual = QString::fromUtf8(file.readAll());
        // The newlines are part of the search, so only a real ".SH OPTIONS" header line matches.
        const qsizetype from = manual.indexOf(QLatin1String("\n.SH OPTIONS\n"));
        QVERIFY(from >= 0);
        // The section runs up to the next ".SH " header; with none, indexOf gives -1, the length
        // turns negative and mid() takes the rest of the file.
        const QStringList lines = manual.mid(from, manual.indexOf(QLatin1String("\n.SH "), from + 1) - from)
                                      .split(QLatin1Char('\n'));
        QStringList entries;
        // Starting at 1 lets each line be checked against the one before it, and every line that
        // follows a ".TP" is an entry heading.
        for (qsizetype i = 1; i < lines.size(); ++i) {
            if (lines[i - 1] == QLatin1String(".TP"))
                entries << lines[i] + QLatin1Char(' ');
        }

        // "  --record <file>   Record the ..." and "  -h, --help  ...".
        const QRegularExpression optionLine(QStringLiteral(R"(^\s+(?:-\w, )?--([\w-]+)(?: <(\w+)>)?)"),
                                            QRegularExpression::MultilineOption);
        // The expression above matches indented help lines that begin with an optional short
        // option and a long one, capturing the long name and any argument name; MultilineOption
        // makes ^ match at each line's start.
        int options = 0;
        for (auto it = optionLine.globalMatch(help); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            QString name = m.captured(1);
            // In roff a hyphen is written "\-", so "data-folder" becomes "data\-folder" to match
            // the page's text.
            name.replace(QLatin1Char('-'), QLatin1String("\\-"));
            // An option with an argument stands as ".BI \-\-record " file"",
            // one without as ".B \-\-data\-folder" or ".BR \-h ", " \-\-help".
            const QString entry = m.captured(2).isEmpty()
                                      ? QStringLiteral("\\-\\-%1 ").arg(name)
                                      : QStringLiteral(".BI \\-\\-%1 \" %2\" ").arg(name, m.captured(2));
            // An entry counts when it contains the built text anywhere, so ".B \-\-data\-folder"
            // and ".BR \-h ", " \-\-help" both match an argumentless form. The space appended to
            // every entry lets a name at a line's end still match, and stops "\-\-script " from
            // matching "\-\-scripts".
            const bool found = std::any_of(entries.cbegin(), entries.cend(),
                                           [&](const QString &e) { return e.contains(entry); });
            QVERIFY2(found, qPrintable(entry));
            ++options;
        }
        // At least twelve option lines must have been checked, so a help layout the expression no
        // longer matches cannot pass with nothing compared.
        QVERIFY2(options >= 12, qPrintable(help));
    }

    // The program started as the desktop entry starts it works in the data
    // folder under $XDG_DATA_HOME, made for it on the way.
    void dataFolderBecomesTheProgramsCurrentDirectory()
    {
        // The data home does not exist yet, so the program has to create it together with its
        // velmora folder.
        const QString dataHome = m_dir.filePath(QStringLiteral("data-home"));
        QProcess program;
        QProcessEnvironment env = withoutDisplay(m_dir.path());
        // The offscreen platform lets the program open its window without a display, unlike the
        // --version and --help cases.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        program.setProcessEnvironment(env);
        // The program starts in another directory, so a cwd equal to the expected folder can only
        // come from --data-folder.
        program.setWorkingDirectory(m_dir.path());
        program.start(QStringLiteral(VELMORA_PROGRAM), {QStringLiteral("--data-folder")});
        QVERIFY(program.waitForStarted(20000));
        // On Linux /proc/<pid>/cwd is a link to a process's current directory, which can be read
        // from outside the program.
        const QString cwdLink = QStringLiteral("/proc/%1/cwd").arg(program.processId());
        const QString expected = dataHome + QStringLiteral("/velmora");
        QDeadlineTimer deadline(20000);
        // Polls every 20 ms until the link shows the folder, twenty seconds pass, or the program
        // exits, whichever comes first.
        while (QFile::symLinkTarget(cwdLink) != expected && !deadline.hasExpired()
               && program.state() == QProcess::Running)
            QTest::qWait(20);
        // The target is read once more before the kill, so the comparison uses the directory of
        // the still-running program.
        const QString cwd = QFile::symLinkTarget(cwdLink);
        // The program would keep running with its window, so it is killed and reaped before the
        // checks.
        program.kill();
        program.waitForFinished(20000);
        QCOMPARE(cwd, expected);
        // The folder must also exist as a directory, created on the way.
        QVERIFY(QFileInfo(expected).isDir());
    }
};

QTEST_GUILESS_MAIN(TestStartOptions)
#include "tst_startoptions.moc"
