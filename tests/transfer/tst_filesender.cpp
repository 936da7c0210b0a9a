#include "fakeclock.h"
#include "fakeport.h"
#include "scriptedprompts.h"
#include "shownmessages.h"
#include "transfer/filesender.h"
#include "transfer/linetraffic.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// A sender on a fake port whose output stays queued until the test drains it.
struct Fixture
{
    FakePort port;
    FakeClock clock;
    ScriptedPrompts prompts;
    LineTraffic traffic{port};
    FileSender sender{traffic, clock, prompts};
    QTemporaryDir dir;
    qint64 start = 0;

    QList<bool> enabled;
    QStringList started;
    int finished = 0;
    QList<qint64> sent;
    double lastRate = -1;

    Fixture()
    {
        (void)port.setPortOpen(true);
        port.holdOutput = true;
        port.clockMs = clock.nowRef();
        start = clock.nowMs();
        QObject::connect(&sender, &FileSender::sendEnabledChanged, [this](bool on) { enabled << on; });
        QObject::connect(&sender, &FileSender::sendStarted,
                         [this](const QString &path, qint64 total) { started << path + QLatin1Char('#') + QString::number(total); });
        QObject::connect(&sender, &FileSender::sendFinished, [this] { ++finished; });
        QObject::connect(&sender, &FileSender::progress, [this](qint64 s, qint64, double rate) {
            sent << s;
            lastRate = rate;
        });
    }

    QString file(const QByteArray &content, const QString &name = QStringLiteral("data.txt"))
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    }

    // The far end takes everything queued every stepMs, count times.
    void drainEvery(int stepMs, int count)
    {
        for (int k = 1; k <= count; ++k)
            clock.at(start + qint64(k) * stepMs, [this] { port.drain(); });
    }

    QList<int> chunkSizes() const
    {
        QList<int> sizes;
        for (const QByteArray &w : port.writes)
            sizes << int(w.size());
        return sizes;
    }
};

} // namespace

class TestFileSender : public QObject
{
    Q_OBJECT
private slots:
    void sendsInChunksOfTheOutputBuffer_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<int>("bufferSize");
        QTest::addColumn<QList<int>>("chunks");
        QTest::newRow("1300 bytes, 512 buffer") << 1300 << 512 << QList<int>{512, 512, 276};
        QTest::newRow("exact multiple") << 1536 << 512 << QList<int>{512, 512, 512};
        QTest::newRow("smaller than the buffer") << 100 << 512 << QList<int>{100};
        QTest::newRow("one byte over") << 513 << 512 << QList<int>{512, 1};
        QTest::newRow("empty file") << 0 << 512 << QList<int>{};
        QTest::newRow("buffer of one byte") << 3 << 1 << QList<int>{1, 1, 1};
    }
    void sendsInChunksOfTheOutputBuffer()
    {
        QFETCH(int, fileSize);
        QFETCH(int, bufferSize);
        QFETCH(QList<int>, chunks);
        Fixture f;
        QVERIFY(f.port.setOutBufferSize(bufferSize));
        const QByteArray content = pattern(fileSize);
        const QString path = f.file(content);
        f.prompts.files << path;
        f.drainEvery(10, int(chunks.size()));

        f.sender.sendFile();

        QCOMPARE(f.chunkSizes(), chunks);
        // The far end gets the whole file and nothing after it.
        QCOMPARE(f.port.written(), content);
        // Each chunk after the first goes out once the one before has drained,
        // within one reading of the count.
        for (int i = 1; i < f.port.writeTimes.size(); ++i) {
            QVERIFY2(f.port.writeTimes[i] >= f.start + 10 * i, qPrintable(QString::number(i)));
            QVERIFY2(f.port.writeTimes[i] <= f.start + 10 * i + 5, qPrintable(QString::number(i)));
        }
        QCOMPARE(f.prompts.asked.size(), 1);
        QCOMPARE(f.enabled, (QList<bool>{false, true}));
        // The progress window is shown and hidden again, also for an empty file.
        QCOMPARE(f.started, QStringList{path + QLatin1Char('#') + QString::number(fileSize)});
        QCOMPARE(f.finished, 1);
        QVERIFY(f.sender.sendCancel());
    }

    // The wait for the buffer to drain sleeps between readings instead of
    // spinning, and serves the port's notifications meanwhile.
    void drainWaitSleepsAndServesEvents()
    {
        Fixture f;
        const QString path = f.file(pattern(1024));
        f.prompts.files << path;
        f.drainEvery(40, 2);
        bool servedDuringSend = false;
        QObject::connect(&f.port, &SerialPort::commNotification,
                         [&](int code) { servedDuringSend = code == SerialPort::EvReceive && !f.sender.sendCancel(); });
        f.clock.at(f.start + 15, [&] { f.port.receive("OK"); });

        f.sender.sendFile();

        QVERIFY(servedDuringSend);
        QVERIFY(!f.clock.waits.isEmpty());
        for (const auto &[from, until] : f.clock.waits) {
            QVERIFY2(until - from >= 1 && until - from <= 5, qPrintable(QString::number(until - from)));
        }
        // 80 ms of waiting at one reading every few ms, not thousands.
        QVERIFY(f.clock.waits.size() <= 80);
    }

    void progressCountsBytesThatLeftTheBuffer()
    {
        Fixture f;
        f.prompts.files << f.file(pattern(1300));
        // Half of each chunk leaves before the whole.
        for (int k = 0; k < 3; ++k) {
            f.clock.at(f.start + 200 * k + 100, [&f] { f.port.queued /= 2; });
            f.clock.at(f.start + 200 * k + 200, [&f] { f.port.drain(); });
        }

        f.sender.sendFile();

        QCOMPARE(f.sent.first(), 0);
        QCOMPARE(f.sent.last(), 1300);
        QVERIFY(f.sent.contains(256));   // half of the first chunk
        QVERIFY(std::is_sorted(f.sent.cbegin(), f.sent.cend()));
        // 1300 bytes in 600 ms.
        QVERIFY2(qAbs(f.lastRate - 1300 / 0.6) < 20, qPrintable(QString::number(f.lastRate)));
    }

    void cancelStopsAfterTheChunkUnderWay_data()
    {
        QTest::addColumn<int>("drainsBeforeCancel");
        QTest::newRow("during the first wait") << 0;
        QTest::newRow("during the third wait") << 2;
    }
    void cancelStopsAfterTheChunkUnderWay()
    {
        QFETCH(int, drainsBeforeCancel);
        Fixture f;
        const QByteArray content = pattern(5000);
        f.prompts.files << f.file(content);
        f.drainEvery(10, drainsBeforeCancel);
        f.clock.at(f.start + 10 * drainsBeforeCancel + 5, [&] { f.sender.cancel(); });

        f.sender.sendFile();

        const int chunks = drainsBeforeCancel + 1;
        QCOMPARE(f.port.writes.size(), chunks);
        QCOMPARE(f.port.written(), content.left(512 * chunks));
        QVERIFY(f.prompts.messages().isEmpty());
        QCOMPARE(f.enabled, (QList<bool>{false, true}));
        QCOMPARE(f.finished, 1);
    }

    // The port goes away during a send: one message when bytes were still to
    // be sent, none when the last chunk was already out.
    void portLostMidSend_data()
    {
        QTest::addColumn<int>("fileSize");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("message");
        const QString notOpen = QStringLiteral("Data cannot be written: the port is not open.");
        QTest::newRow("closed by another handler") << 5000 << "close" << 1 << notOpen;
        // The port's own handler reports the loss.
        QTest::newRow("device unplugged") << 5000 << "lose" << 1 << QString();
        QTest::newRow("count cannot be read") << 5000 << "count" << 2 << "Count unreadable";
        // No pass follows the last chunk: the count that could not be read
        // is reported after it, once.
        QTest::newRow("closed while the last chunk drains") << 512 << "close" << 1 << "The port is not open.";
        QTest::newRow("unplugged while the last chunk drains") << 512 << "lose" << 1 << QString();
    }
    void portLostMidSend()
    {
        QFETCH(int, fileSize);
        QFETCH(QString, how);
        QFETCH(int, writes);
        QFETCH(QString, message);
        Fixture f;
        f.prompts.files << f.file(pattern(fileSize));
        f.clock.at(f.start + 10, [&] {
            if (how == QLatin1String("close"))
                QVERIFY(f.port.setPortOpen(false));
            else if (how == QLatin1String("lose"))
                f.port.loseDevice(QStringLiteral("gone"));
            else
                f.port.failures.insert(QStringLiteral("outbuffercount"), QStringLiteral("Count unreadable"));
        });

        f.sender.sendFile();

        QCOMPARE(f.port.writes.size(), writes);
        QCOMPARE(shownMessages(f.prompts), message.isEmpty() ? QStringList() : QStringList{warning(message)});
        QCOMPARE(f.enabled, (QList<bool>{false, true}));
        QCOMPARE(f.finished, 1);
    }

    // The device is lost during a send and, as with "Reconnect
    // Automatically", opened again while the loss is handled: the send ends
    // for good and nothing more goes to the port. The loss's handler gets,
    // once, how far the file got; the progress window closes before it.
    // "break" is a connection whose writes fail before the port closes
    // itself: that failure is the loss's too, with no message of its own.
    void lossEndsTheSend_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("writes");
        QTest::addColumn<QString>("note");
        QTest::newRow("unplugged while a chunk drains")
            << "lose" << 3 << "Send File stopped: 1024 of 5000 bytes of data.txt reached the port; the rest was not sent.";
        QTest::newRow("connection broken")
            << "break" << 3 << "Send File stopped: 1024 of 5000 bytes of data.txt reached the port; the rest was not sent.";
        QTest::newRow("connection broken, found by a write")
            << "break early" << 2 << "Send File stopped: 1024 of 5000 bytes of data.txt reached the port; the rest was not sent.";
    }
    void lossEndsTheSend()
    {
        QFETCH(QString, how);
        QFETCH(int, writes);
        QFETCH(QString, note);
        Fixture f;
        f.prompts.files << f.file(pattern(5000));
        f.drainEvery(5, 2);
        f.clock.at(f.start + (how == QLatin1String("break early") ? 9 : 12), [&] {
            if (how == QLatin1String("lose"))
                f.port.loseDevice(QStringLiteral("gone"));
            else
                f.port.breakConnection(QStringLiteral("Data could not be sent to fake: the connection is closed."),
                                       QStringLiteral("gone"), how == QLatin1String("break early"));
        });
        QStringList notes;
        int finishedBeforeLoss = -1;
        QObject::connect(&f.port, &SerialPort::deviceLost, [&] {
            finishedBeforeLoss = f.finished;
            notes << f.sender.endForLoss();
            finishedBeforeLoss = f.finished;
            // Opened again at once, as when the device is back.
            QVERIFY(f.port.setPortOpen(true));
            f.port.holdOutput = false;
        });

        f.sender.sendFile();
        QCoreApplication::processEvents();
        for (int i = 0; i < 10; ++i) {
            f.clock.advance(10);
            QCoreApplication::processEvents();
        }

        QCOMPARE(f.port.writes.size(), writes);
        QCOMPARE(f.port.written(), pattern(5000).left(writes * 512));
        QCOMPARE(shownMessages(f.prompts), QStringList());
        QCOMPARE(notes, QStringList{note});
        QCOMPARE(finishedBeforeLoss, 1);
        QCOMPARE(f.finished, 1);
        QCOMPARE(f.enabled, (QList<bool>{false, true}));
        // Given once only.
        QCOMPARE(f.sender.endForLoss(), QString());
    }

    // Answers to the file dialog, in order: "cancel", "missing", "folder" or
    // "file". A name that is not an ordinary file is reported and asked again.
    void fileDialog_data()
    {
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<int>("notFound");
        QTest::addColumn<bool>("sent");
        QTest::newRow("cancelled") << QStringList{"cancel"} << 0 << false;
        QTest::newRow("missing, then cancelled") << QStringList{"missing", "cancel"} << 1 << false;
        QTest::newRow("missing twice, then a file") << QStringList{"missing", "missing", "file"} << 2 << true;
        QTest::newRow("a folder, then a file") << QStringList{"folder", "file"} << 1 << true;
    }
    void fileDialog()
    {
        QFETCH(QStringList, answers);
        QFETCH(int, notFound);
        QFETCH(bool, sent);
        Fixture f;
        f.port.holdOutput = false;
        const QString file = f.file("hello");
        const QString missing = f.dir.filePath(QStringLiteral("nosuch.txt"));
        QDir(f.dir.path()).mkdir(QStringLiteral("folder"));
        const QString folder = f.dir.filePath(QStringLiteral("folder"));
        QStringList expectedMessages;
        for (const QString &a : answers) {
            if (a == QLatin1String("cancel"))
                f.prompts.files << std::nullopt;
            else
                f.prompts.files << (a == QLatin1String("file") ? file : a == QLatin1String("missing") ? missing : folder);
            if (a == QLatin1String("missing") || a == QLatin1String("folder")) {
                f.prompts.answers << Prompts::Answer::Ok;
                expectedMessages << warning((a == QLatin1String("missing") ? missing : folder) + QStringLiteral(" not found!"));
            }
        }

        f.sender.sendFile();

        QCOMPARE(f.prompts.unexpected, 0);
        int dialogs = 0;
        for (const auto &q : f.prompts.asked) {
            if (q.kind == ScriptedPrompts::Question::OpenFile) {
                ++dialogs;
                QCOMPARE(q.text, QStringLiteral("Send Text File"));
                QCOMPARE(q.title, QStringLiteral("Text Files (*.TXT)|*.txt|All Files (*.*)|*.*"));
            }
        }
        QCOMPARE(dialogs, answers.size());
        QCOMPARE(expectedMessages.size(), notFound);
        QCOMPARE(shownMessages(f.prompts), expectedMessages);
        QCOMPARE(f.port.written(), sent ? QByteArray("hello") : QByteArray());
        QCOMPARE(f.started.size(), sent ? 1 : 0);
        QCOMPARE(f.enabled, (QList<bool>{false, true}));
    }

    // While a send runs, a second Send File (the item re-enabled by a port
    // closed and opened again) does not start another one inside it.
    void noSecondSendInsideTheFirst()
    {
        Fixture f;
        const QByteArray content = pattern(1024);
        f.prompts.files << f.file(content) << f.file("other", QStringLiteral("other.txt"));
        f.clock.at(f.start + 5, [&] { f.sender.sendFile(); });
        f.drainEvery(10, 2);

        f.sender.sendFile();

        QCOMPARE(f.prompts.files.size(), 1);   // the second dialog was never shown
        QCOMPARE(f.port.written(), content);
        QCOMPARE(f.enabled, (QList<bool>{false, true}));
    }
};

QTEST_GUILESS_MAIN(TestFileSender)
#include "tst_filesender.moc"
