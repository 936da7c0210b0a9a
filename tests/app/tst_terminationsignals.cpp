// Ending on a termination signal. While the event loop runs, each signal
// arrives through it, so the program ends as Exit does (and a second one cuts
// that ending's wait short). When the user-interface thread is stuck, a
// second signal ends the program at once, from the signal handler, and the
// lock file of its open device goes with it.

#include "app/terminationsignals.h"
#include "portholder.h"
#include "ptypair.h"

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include <csignal>

namespace {

// Whether the process has a signal pending that its handler has not taken.
bool signalPending(qint64 pid, int number)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLatin1(status.readAll());
    const quint64 bit = quint64(1) << (number - 1);
    for (const char *key : {"SigPnd", "ShdPnd"}) {
        const QRegularExpression line(QStringLiteral("^%1:\\s*([0-9a-f]+)$").arg(QLatin1String(key)),
                                      QRegularExpression::MultilineOption);
        if ((line.match(text).captured(1).toULongLong(nullptr, 16) & bit) != 0)
            return true;
    }
    return false;
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void stuckLoopEndsOnSecondSignal_data();
    void stuckLoopEndsOnSecondSignal();
    void servingLoopTakesEachSignal();
};

void TestTerminationSignals::stuckLoopEndsOnSecondSignal_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("second");
    QTest::newRow("SIGTERM twice") << int(SIGTERM) << int(SIGTERM);
    QTest::newRow("SIGINT twice") << int(SIGINT) << int(SIGINT);
    QTest::newRow("SIGHUP twice") << int(SIGHUP) << int(SIGHUP);
    QTest::newRow("SIGINT, then SIGTERM") << int(SIGINT) << int(SIGTERM);
}

// Another process holds a pty open and its loop blocks for good: the first
// signal waits for the loop, the second ends the process with 128 + its
// number, and its lock file is gone.
void TestTerminationSignals::stuckLoopEndsOnSecondSignal()
{
    QFETCH(int, first);
    QFETCH(int, second);
    PtyPair pty;
    QVERIFY(pty.isValid());
    PortHolder stuck(pty.slavePath(), PortHolder::Loop::Stuck);
    QVERIFY2(stuck.isOpen(), qPrintable(stuck.said()));
    const QString lock = stuck.lockFile();
    QVERIFY(QFile::exists(lock));

    QVERIFY(::kill(pid_t(stuck.pid()), first) == 0);
    // Taken by its handler, and still running: the loop cannot end it.
    QTRY_VERIFY(!signalPending(stuck.pid(), first));
    QCOMPARE(stuck.process().state(), QProcess::Running);
    QVERIFY(QFile::exists(lock));

    QVERIFY(::kill(pid_t(stuck.pid()), second) == 0);
    QVERIFY(stuck.process().waitForFinished(5000));
    QCOMPARE(stuck.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(stuck.process().exitCode(), 128 + second);
    QVERIFY2(!QFile::exists(lock), qPrintable(lock));
}

// A loop that serves its events takes every signal: the second one, sent
// after the loop has read the first, arrives the same way and ends nothing
// by itself (this test would not go on otherwise).
void TestTerminationSignals::servingLoopTakesEachSignal()
{
    TerminationSignals endSignals;
    QVERIFY(endSignals.isActive());
    QList<int> got;
    connect(&endSignals, &TerminationSignals::received, this, [&got](int number) { got << number; });
    QVERIFY(::raise(SIGTERM) == 0);
    QTRY_COMPARE(got, QList<int>{SIGTERM});
    QVERIFY(::raise(SIGHUP) == 0);
    QTRY_COMPARE(got, (QList<int>{SIGTERM, SIGHUP}));
    QVERIFY(::raise(SIGINT) == 0);
    QTRY_COMPARE(got, (QList<int>{SIGTERM, SIGHUP, SIGINT}));
}

QTEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_terminationsignals.moc"
