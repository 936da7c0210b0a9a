// What recording costs the receive path: the processor time the recorder
// takes on the thread that receives, per megabyte, for reads of a few sizes;
// and the time until the whole record is in the file.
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
#include <ctime>
#include <random>

namespace {

double threadCpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const qint64 bytes = qint64(argc > 1 ? std::atof(argv[1]) : 20) * 1000000;
    QByteArray data(bytes, Qt::Uninitialized);
    std::mt19937 random(1);
    for (char &c : data)
        c = char(random());

    std::printf("| Read size | Reads | Receive thread CPU, ms per MB | Until written, MB/s | Record bytes per byte |\n"
                "|---|---|---|---|---|\n");
    for (const int chunk : {64, 1024, 4096, 16384}) {
        QTemporaryDir dir;
        FakePort port;
        SystemClock clock;
        SessionTapPoint tap;
        SessionRecorder recorder(port, clock, tap);
        const QString path = qEnvironmentVariableIsSet("RECORD_TO") ? qEnvironmentVariable("RECORD_TO") : dir.filePath(QStringLiteral("bench.jsonl"));
        if (!recorder.start(path))
            return 1;
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuSeconds();
        qint64 reads = 0;
        for (qint64 at = 0; at < bytes; at += chunk, ++reads)
            tap->received(QByteArray::fromRawData(data.constData() + at, qMin<qint64>(chunk, bytes - at)));
        recorder.flush();
        const double cpu = threadCpuSeconds() - cpu0;
        recorder.sync();
        const double s = t.nsecsElapsed() / 1e9;
        recorder.stop();
        const qint64 size = QFileInfo(path).size();
        std::printf("| %d | %lld | %.2f | %.0f | %.2f |\n", chunk, reads, cpu * 1e3 / (bytes / 1e6), bytes / 1e6 / s,
                    double(size) / double(bytes));
    }
    return 0;
}
