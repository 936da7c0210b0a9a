#include "base/settingsstore.h"

#include "base/prompts.h"
#include "base/quotedtext.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\f' || c == '\v';
}

QByteArrayView trimmedView(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

// The text that stood after "=", as a quoted value that reads back as it.
QByteArray literalValue(QByteArrayView raw)
{
    QByteArray out("\"");
    if (raw.startsWith('@'))
        out += '@';   // a leading @ would name a type
    for (char c : raw) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// A section name or key as the settings reader files it: a "/" at either
// end or doubled makes a key it lists but does not find.
bool hasStraySlash(QByteArrayView name)
{
    return name.startsWith('/') || name.endsWith('/') || name.toByteArray().contains("//");
}

QByteArray withoutStraySlashes(QByteArrayView name)
{
    QByteArray out;
    for (const QByteArray &part : name.toByteArray().split('/')) {
        if (part.isEmpty())
            continue;
        if (!out.isEmpty())
            out += '/';
        out += part;
    }
    return out;
}

QString sectionPrefix(QByteArrayView name)
{
    const QString s = QString::fromUtf8(name);
    return s.compare(QLatin1String("general"), Qt::CaseInsensitive) == 0 ? QString() : s + QLatin1Char('/');
}

QString damageReport(const QString &path, const QList<StoreDamage> &damage, const QString &kept, const QString &failure)
{
    QString text = QStringLiteral("The settings file %1 could not be read as it stood:").arg(path);
    const qsizetype shown = qMin<qsizetype>(damage.size(), 6);
    for (qsizetype i = 0; i < shown; ++i) {
        const StoreDamage &d = damage[i];
        text += QStringLiteral("\r\nline %1: %2").arg(d.line).arg(d.what);
        if (!d.key.isEmpty())
            text += QStringLiteral(" (entry %1)").arg(quotedText(d.key));
    }
    if (damage.size() > shown)
        text += QStringLiteral("\r\nand %1 more lines").arg(damage.size() - shown);
    if (!failure.isEmpty()) {
        text += QStringLiteral("\r\nThe file could not be repaired (%1): it is left as it is, and changes made now are not kept.")
                    .arg(failure);
    } else {
        text += QStringLiteral("\r\nA copy of it was kept as %1. Each entry on a damaged line now holds the text that "
                               "stood there, so it is refused where it is used rather than replaced by a default; "
                               "damaged lines that name no entry were left out.")
                    .arg(kept);
    }
    return text;
}

// A name beside the file for the copy kept, never one already in use.
QString keptCopyName(const QString &path)
{
    QString name = path + QStringLiteral(".unreadable");
    for (int n = 2; QFile::exists(name); ++n)
        name = path + QStringLiteral(".unreadable.%1").arg(n);
    return name;
}

} // namespace

QString SettingsStore::userFilePath()
{
    // Asking QSettings where it keeps the file reads the file as well; the
    // program asks once, before it opens the store.
    return QSettings(QSettings::IniFormat, QSettings::UserScope, applicationTitle()).fileName();
}

SettingsStore::SettingsStore(const QString &path) : m_path(path)
{
    read();
}

SettingsStore::~SettingsStore() = default;

SettingsStore::Stamp SettingsStore::stampOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    Stamp s;
    s.exists = true;
    s.size = st.st_size;
    s.device = qint64(st.st_dev);
    s.inode = qint64(st.st_ino);
    s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return s;
}

// Checks the file; repairs it when damaged, keeping a copy first. Returns the
// file QSettings should read: the file itself, or, when it could not be
// repaired, a repaired copy in a temporary folder.
QString SettingsStore::prepareFile()
{
    const QString &path = m_path;
    m_unreadable.clear();
    QFile file(path);
    if (!file.exists())
        return path;
    if (!file.open(QIODevice::ReadOnly)) {
        m_unreadable = file.errorString();
        m_report = QStringLiteral("The settings file %1 could not be read: %2. The port settings and the port "
                                  "map stored there are not used, and no port opens until the file can be read.")
                       .arg(path, m_unreadable);
        return path;
    }
    const QByteArray text = file.readAll();
    file.close();
    const StoreCheck check = checkStoreText(text);
    if (check.ok())
        return path;

    const QString kept = keptCopyName(path);
    QString failure;
    if (!QFile::copy(path, kept)) {
        failure = QStringLiteral("no copy could be kept as %1").arg(kept);
    } else {
        QSaveFile save(path);
        if (!save.open(QIODevice::WriteOnly) || save.write(check.repaired) != check.repaired.size() || !save.commit())
            failure = save.errorString();
    }
    m_report = damageReport(path, check.damage, kept, failure);
    if (failure.isEmpty())
        return path;
    m_repairedCopy = std::make_unique<QTemporaryDir>();
    const QString copy = m_repairedCopy->filePath(QStringLiteral("settings.ini"));
    QFile out(copy);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(check.repaired);
    return copy;
}

void SettingsStore::read()
{
    // The settings object of an earlier reading writes nothing more: every
    // change has been written through write().
    m_settings.reset();
    m_repairedCopy.reset();
    const QString readable = prepareFile();
    m_stamp = stampOf(m_path);
    m_settings = std::make_unique<QSettings>(readable, QSettings::IniFormat);
    // The reader parses a section when a key is first looked up in it, and
    // a section named after a key's group ("[Ports/A]") can make it parse
    // the wrong one and miss the key. Parsed whole, every key is found.
    (void)m_settings->allKeys();
}

void SettingsStore::reloadIfChanged()
{
    if (stampOf(m_path) != m_stamp)
        read();
}

QString SettingsStore::text(const QString &key) const
{
    return storeText(*m_settings, key);
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

void SettingsStore::setText(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
}

bool SettingsStore::write()
{
    m_settings->sync();
    // What is on disk now is what the store holds: no reason to read it again.
    m_stamp = stampOf(m_path);
    return m_settings->status() == QSettings::NoError;
}

QString storeText(const QSettings &store, const QString &key)
{
    const QVariant v = store.value(key);
    // The INI reader splits an unquoted value at its commas.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

QString SettingsStore::takeReport()
{
    return std::exchange(m_report, QString());
}

// Reads the text line by line as the INI reader does, which joins a line to
// the next while a quote is open or when it ends in a backslash, and ends a
// line at a ";" outside quotes (the rest is a comment).
StoreCheck checkStoreText(QByteArrayView text)
{
    StoreCheck out;
    qsizetype pos = 0;
    // A byte order mark is passed over; the repaired text goes without.
    if (text.startsWith("\xef\xbb\xbf"))
        pos = 3;
    QString section;
    bool sectionLost = false;   // the last section name could not be read
    int number = 0;
    const auto damaged = [&](const QString &key, const QString &what) { out.damage.append({number, key, what}); };
    while (pos < text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r')
            ++end;
        const QByteArrayView line = text.sliced(pos, end - pos);
        // A byte order mark that would start the repaired text would be
        // passed over when it is read again: keep it off the start.
        if (out.repaired.isEmpty() && line.startsWith("\xef\xbb\xbf"))
            out.repaired += '\n';
        pos = end;
        if (pos < text.size()) {
            const char first = text[pos++];
            if (first == '\r' && pos < text.size() && text[pos] == '\n')
                ++pos;
        }
        ++number;

        qsizetype start = 0;
        while (start < line.size() && isBlank(line[start]))
            ++start;
        if (start == line.size() || line[start] == ';') {
            out.repaired += line;
            out.repaired += '\n';
            continue;
        }
        bool inQuotes = false;
        bool joinsNext = false;
        qsizetype equals = -1;
        qsizetype firstQuote = -1;
        qsizetype logicalEnd = line.size();
        for (qsizetype i = start; i < line.size(); ++i) {
            const char c = line[i];
            if (c == '\\') {
                if (i + 1 == line.size()) {
                    joinsNext = true;
                    break;
                }
                ++i;
            } else if (c == '"') {
                inQuotes = !inQuotes;
                if (firstQuote < 0)
                    firstQuote = i;
            } else if (c == '=' && !inQuotes && equals < 0) {
                equals = i;
            } else if (c == ';' && !inQuotes) {
                logicalEnd = i;
                break;
            }
        }
        QString problem;
        if (inQuotes)
            problem = QStringLiteral("a quote (\") that is not closed");
        else if (joinsNext)
            problem = QStringLiteral("a backslash at its end, which joins it to the next line");

        const QByteArrayView logical = line.sliced(start, logicalEnd - start);
        if (logical.startsWith('[')) {
            if (!problem.isEmpty()) {
                damaged(QString(), QStringLiteral("a section name with ") + problem);
                sectionLost = true;
                continue;
            }
            qsizetype close = logical.indexOf(']');
            if (close < 0) {
                damaged(QString(), QStringLiteral("a section name without its closing \"]\""));
                close = logical.size();
            }
            QByteArray name = trimmedView(logical.sliced(1, close - 1)).toByteArray();
            const bool straySlash = hasStraySlash(name);
            if (straySlash) {
                damaged(QString(), QStringLiteral("a section name with a stray \"/\""));
                name = withoutStraySlashes(name);
                if (name.isEmpty())
                    name = "General";
            }
            const bool rewritten = close == logical.size() || straySlash;
            if (rewritten) {
                // A name written anew must read back as written: a quote,
                // backslash or semicolon left in it would open a quote,
                // escape or comment that its own line no longer closes.
                name.removeIf([](char c) { return c == '"' || c == '\\' || c == ';'; });
                // What is left may have a slash at an end or two together
                // ("\"/\"" leaves "/"), which the next reading would repair.
                name = withoutStraySlashes(name);
                if (name.isEmpty())
                    name = "General";
            }
            section = sectionPrefix(name);
            sectionLost = false;
            if (rewritten) {
                out.repaired += '[';
                out.repaired += name;
                out.repaired += "]\n";
            } else {
                out.repaired += line;
                out.repaired += '\n';
            }
            continue;
        }
        if (sectionLost) {
            damaged(QString(), QStringLiteral("an entry under a section name that cannot be read"));
            continue;
        }
        if (!problem.isEmpty()) {
            // The key is known when its "=" comes before any quote.
            const bool keyKnown = equals >= 0 && (firstQuote < 0 || equals < firstQuote);
            const QByteArray key =
                keyKnown ? withoutStraySlashes(trimmedView(line.sliced(start, equals - start))) : QByteArray();
            if (key.isEmpty()) {
                damaged(QString(), problem);
                continue;
            }
            damaged(section + QString::fromUtf8(key), problem);
            out.repaired += key;
            out.repaired += '=';
            out.repaired += literalValue(trimmedView(line.sliced(equals + 1)));
            out.repaired += '\n';
            continue;
        }
        if (equals < 0) {
            damaged(QString(), QStringLiteral("neither a [section] nor a key=value entry"));
            continue;
        }
        const QByteArrayView key = trimmedView(line.sliced(start, equals - start));
        if (hasStraySlash(key)) {
            const QByteArray fixed = withoutStraySlashes(key);
            damaged(section + QString::fromUtf8(fixed), QStringLiteral("a key with a stray \"/\""));
            if (fixed.isEmpty())
                continue;
            out.repaired += fixed;
            out.repaired += line.sliced(equals);
            out.repaired += '\n';
            continue;
        }
        out.repaired += line;
        out.repaired += '\n';
    }
    return out;
}
