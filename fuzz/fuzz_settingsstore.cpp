// The settings store and the port map: any settings file is checked and
// repaired so that the repaired text passes the check, reads without a
// format error and is repaired no further; opening the store keeps a copy
// and reports once; and a port number whose entry was damaged keeps it, so
// the number never opens one of the system's devices in its place.

#include "base/settingsstore.h"
#include "fakeport.h"
#include "fuzzcheck.h"
#include "scriptedprompts.h"
#include "serial/portmap.h"
#include "settings/restoreportsettings.h"
#include "base/terminaloptions.h"

#include <QDirIterator>
#include <QFile>

namespace {

QString storePath()
{
    return QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).filePath(QStringLiteral("Velmora II.ini"));
}

void clearStoreFolder()
{
    QDirIterator it(QFileInfo(storePath()).path(), {QStringLiteral("Velmora II.ini*")}, QDir::Files);
    while (it.hasNext())
        QFile::remove(it.next());
}

// A key as the settings reader files it: no slash at either end, none doubled.
QString normalized(const QString &key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// How often each entry stands in a sound (repaired) text.
QHash<QString, int> entryCounts(const QByteArray &sound)
{
    QHash<QString, int> counts;
    QString section;
    for (const QByteArray &raw : sound.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            const QString name = QString::fromUtf8(line.mid(1, line.indexOf(']') - 1).trimmed());
            section = name.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 ? QString() : name + QLatin1Char('/');
        } else if (const qsizetype eq = line.indexOf('='); eq > 0 && !line.startsWith(';')) {
            ++counts[normalized(section + QString::fromUtf8(line.left(eq).trimmed()))];
        }
    }
    return counts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzzSetUp();
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));

    const StoreCheck check = checkStoreText(text);
    const StoreCheck again = checkStoreText(check.repaired);
    FUZZ_CHECK(again.ok());
    FUZZ_CHECK(again.repaired == check.repaired);
    for (const StoreDamage &d : check.damage)
        FUZZ_CHECK(d.line >= 1 && !d.what.isEmpty());

    // The file itself, as the program finds it at start-up.
    clearStoreFolder();
    QDir().mkpath(QFileInfo(storePath()).path());
    {
        QFile file(storePath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
    }
    // Each file its own time: the settings reader rereads by size and time.
    static int written = 0;
    QFile(storePath()).setFileTime(QDateTime::currentDateTimeUtc().addSecs(++written),
                                   QFileDevice::FileModificationTime);
    // Opened as at start-up.
    SettingsStore store(storePath());
    const QString systemDevice = QStringLiteral("/dev/fuzz-system-serial");
    const PortMap map(store, QList<PortMap::SystemDevice>{{systemDevice, QString()}});
    const QString report = store.takeReport();
    FUZZ_CHECK(report.isEmpty() == check.ok());
    FUZZ_CHECK(report.size() < 2000 + 2 * storePath().size());
    if (!check.ok()) {
        QFile kept(storePath() + QStringLiteral(".unreadable"));
        FUZZ_CHECK(kept.open(QIODevice::ReadOnly) && kept.readAll() == text);
        QFile repaired(storePath());
        FUZZ_CHECK(repaired.open(QIODevice::ReadOnly) && repaired.readAll() == check.repaired);
    }
    // Damaged entries that no other line of the file sets again.
    const QHash<QString, int> counts = entryCounts(check.repaired);
    QSet<QString> damagedKeys;
    for (const StoreDamage &d : check.damage)
        if (counts.value(normalized(d.key)) == 1)
            damagedKeys.insert(normalized(d.key));
    for (int n = 1; n <= PortMap::portCount; ++n) {
        QString device;
        const Result r = map.resolve(n, &device);
        FUZZ_CHECK(r.ok() || (!r.error().isEmpty() && r.error().size() < 2000 + storePath().size()));
        // What the map holds is what the store gives for the entry.
        FUZZ_CHECK(map.isExplicit(n) == !store.text(QStringLiteral("Ports/Com%1").arg(n)).trimmed().isEmpty());
        // A damaged entry keeps its number: the number never takes a
        // device of the system in its place.
        if (damagedKeys.contains(QStringLiteral("Ports/Com%1").arg(n)))
            FUZZ_CHECK(map.isExplicit(n));
    }

    // The restore at start-up: at most one message, of a readable length.
    FakePort port;
    ScriptedPrompts prompts;
    TerminalOptions options;
    FailureRecord load;
    prompts.answers << Prompts::Answer::Ok;
    restorePortSettings(port, prompts, options, load, store);
    FUZZ_CHECK(prompts.messages().size() <= 1);
    for (const auto &q : prompts.messages())
        FUZZ_CHECK(q.text.size() < 4000 + 2 * storePath().size());
    return 0;
}
