// Where Help > User Guide finds the guide, and the anchors its contents list
// links to.
#include "app/userguide.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

class TestUserGuide : public QObject
{
    Q_OBJECT

private slots:
    // Each row gives the program's folder, the source folder and the places expected in order. The
    // installed place is the parent of the program's folder plus share/doc/<name>/guide.md,
    // whatever that folder is called: "/home/me/velmora/build" gives
    // "/home/me/velmora/share/doc/...". The source place is the source folder plus docs/guide.md.
    // A trailing slash on either input is dropped, as "/opt/lab/bin/" and "/src/v/" show. An empty
    // source folder adds no second place.
    void places_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("places");
        QTest::newRow("installed, then the source tree")
            << "/usr/bin" << "/home/me/velmora"
            << QStringList{"/usr/share/doc/velmora/guide.md", "/home/me/velmora/docs/guide.md"};
        QTest::newRow("another prefix") << "/opt/lab/bin/" << "/src/v/"
                                        << QStringList{"/opt/lab/share/doc/velmora/guide.md", "/src/v/docs/guide.md"};
        QTest::newRow("no source tree") << "/usr/local/bin" << ""
                                        << QStringList{"/usr/local/share/doc/velmora/guide.md"};
        QTest::newRow("the build tree") << "/home/me/velmora/build" << "/home/me/velmora"
                                        << QStringList{"/home/me/velmora/share/doc/velmora/guide.md",
                                                       "/home/me/velmora/docs/guide.md"};
    }
    void places()
    {
        QFETCH(QString, program);
        QFETCH(QString, source);
        QFETCH(QStringList, places);
        // QCOMPARE on lists checks order as well as content, so the installed place must come
        // before the source tree.
        QCOMPARE(userGuidePlaces(program, source), places);
    }

    // The first place that holds a file wins; a folder of the guide's name
    // does not count.
    void findsTheFirstGuide_data()
    {
        QTest::addColumn<QStringList>("present");   // "installed", "source", "installed folder"
        QTest::addColumn<QString>("found");         // "installed", "source" or ""
        QTest::newRow("both") << QStringList{"installed", "source"} << "installed";
        QTest::newRow("source only") << QStringList{"source"} << "source";
        QTest::newRow("installed only") << QStringList{"installed"} << "installed";
        QTest::newRow("neither") << QStringList{} << "";
        // A directory is made at the installed guide's own path, so a check that only asks whether
        // the path exists would wrongly pick it.
        QTest::newRow("a folder where the installed guide goes") << QStringList{"installed folder", "source"}
                                                                 << "source";
        QTest::newRow("only a folder") << QStringList{"installed folder"} << "";
    }
    // A small tree is built in a temporary folder with a usr/bin beside usr/share, so
    // userGuidePlaces from root/usr/bin yields the same installed path the test writes to.
    void findsTheFirstGuide()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, found);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.path();
        QVERIFY(QDir(root).mkpath(QStringLiteral("usr/bin")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("usr/share/doc/velmora")));
        QVERIFY(QDir(root).mkpath(QStringLiteral("src/docs")));
        const QString installed = root + QStringLiteral("/usr/share/doc/velmora/guide.md");
        const QString source = root + QStringLiteral("/src/docs/guide.md");
        // True only if the file opens and all 8 bytes of "# Guide\n" are written, so a short write
        // fails the row.
        const auto write = [](const QString &path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write("# Guide\n") == 8;
        };
        if (present.contains(QStringLiteral("installed")))
            QVERIFY(write(installed));
        if (present.contains(QStringLiteral("installed folder")))
            QVERIFY(QDir().mkpath(installed));
        if (present.contains(QStringLiteral("source")))
            QVERIFY(write(source));

        const QStringList places = userGuidePlaces(root + QStringLiteral("/usr/bin"), root + QStringLiteral("/src"));
        // The row's word is turned into the real path; "" means findUserGuide must return an empty
        // string when no place holds a file.
        const QString expected = found == QLatin1String("installed") ? installed
                                 : found == QLatin1String("source")  ? source
                                                                     : QString();
        QCOMPARE(findUserGuide(places), expected);
    }

    void missingTextNamesEveryPlace()
    {
        const QString text = userGuideMissingText({"/usr/share/doc/velmora/guide.md", "/src/docs/guide.md"});
        QVERIFY2(text.startsWith(QStringLiteral("The user guide could not be found.")), qPrintable(text));
        // Each place stands on its own line, in the order given, with a newline before the first
        // and after the last.
        QVERIFY(text.contains(QStringLiteral("\n/usr/share/doc/velmora/guide.md\n/src/docs/guide.md\n")));
    }

    // The rows fix the anchor rule: lower case, each space becomes one hyphen, punctuation other
    // than hyphens is dropped, letters past ASCII stay, and outer spaces are trimmed. For example,
    // "Unattended use: `--script`" loses the colon and backticks. "use", the space and "--script"
    // then give three hyphens in a row.
    void anchors_data()
    {
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("anchor");
        QTest::newRow("words") << "Ports and devices" << "ports-and-devices";
        QTest::newRow("capitals and digits") << "Stable names for USB adapters" << "stable-names-for-usb-adapters";
        QTest::newRow("punctuation") << "Unattended use: `--script`" << "unattended-use---script";
        QTest::newRow("brackets and a slash") << "Commands (PRESS/RELEASE)" << "commands-pressrelease";
        QTest::newRow("hyphen kept") << "UTF-8 and ANSI" << "utf-8-and-ansi";
        QTest::newRow("letters past ASCII") << "Größe" << "größe";
        QTest::newRow("spaces around") << "  Replay " << "replay";
    }
    void anchors()
    {
        QFETCH(QString, heading);
        QFETCH(QString, anchor);
        QCOMPARE(headingAnchor(heading), anchor);
    }

    // Every link of the guide's contents list leads to one of its headings,
    // and every picture and file it names is beside it.
    void guideLinksResolve()
    {
        const QString path = QStringLiteral(VELMORA_GUIDE);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString guide = QString::fromUtf8(file.readAll());
        QSet<QString> anchors;
        // Flips at each fence line, so a '#' line inside a code block is not taken for a heading.
        bool inCode = false;
        for (const QString &line : guide.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("```")))
                inCode = !inCode;
            else if (!inCode && line.startsWith(QLatin1Char('#')))
                anchors << headingAnchor(line.section(QLatin1Char(' '), 1));
        }
        // Matches the target of any "](...)" link or picture, stopping at a closing bracket or
        // white space.
        const QRegularExpression link(QStringLiteral(R"(\]\(([^)\s]+)\))"));
        int local = 0;
        for (auto it = link.globalMatch(guide); it.hasNext();) {
            const QString target = it.next().captured(1);
            // Links to the web are not checked and do not count toward the total.
            if (target.startsWith(QLatin1String("http")))
                continue;
            ++local;
            if (target.startsWith(QLatin1Char('#')))
                QVERIFY2(anchors.contains(target.mid(1)), qPrintable(target));
            else
                QVERIFY2(QFileInfo(QFileInfo(path).dir(), target).isFile(), qPrintable(target));
        }
        // Requires at least eleven local links, so the test fails rather than passes empty if the
        // pattern stops matching.
        QVERIFY(local > 10);
    }
};

// GUILESS: these tests need no widgets, only a QCoreApplication.
QTEST_GUILESS_MAIN(TestUserGuide)
#include "tst_userguide.moc"
