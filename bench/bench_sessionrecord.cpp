// What recording costs the receive path: the recorder's share of a read, for
// reads of a few sizes, against the monotonic clock, writing a record file.
//
//   bench_sessionrecord [megabytes]      (default 20)
#include "app/systemclock.h"
#include "fakeport.h"
#include "transfer/sessionrecorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 bytes = qint64(argc > 1 ? std::atof(argv[1]) : 20) * 1000000;
    QByteArray data(bytes, Qt::Uninitialized);
    std::mt19937 random(1);
    for (char &c : data)
        c = char(random());

    std::printf("| Read size | Reads | Recorder MB/s | Record MB | Record bytes per byte |\n|---|---|---|---|---|\n");
    for (const int chunk : {64, 1024, 4096, 16384}) {
        QTemporaryDir dir;
        FakePort port;
        SystemClock clock;
        SessionTapPoint tap;
        SessionRecorder recorder(port, clock, tap);
        const QString path = dir.filePath(QStringLiteral("bench.jsonl"));
        if (!recorder.start(path))
            return 1;
        QElapsedTimer t;
        t.start();
        qint64 reads = 0;
        for (qint64 at = 0; at < bytes; at += chunk, ++reads)
            tap->received(data.mid(at, chunk));
        const double s = t.nsecsElapsed() / 1e9;
        recorder.stop();
        const qint64 size = QFileInfo(path).size();
        std::printf("| %d | %lld | %.1f | %.1f | %.2f |\n", chunk, reads, bytes / 1e6 / s, size / 1e6,
                    double(size) / double(bytes));
    }
    return 0;
}
