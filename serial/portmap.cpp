#include "serial/portmap.h"

#include "base/quotedtext.h"
#include "base/settingsstore.h"
#include "serial/deviceurl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>

namespace {

const QString loopDevice = QStringLiteral("loop://");

QString keyOf(int number)
{
    return QStringLiteral("Ports/Com%1").arg(number);
}

bool validNumber(int number)
{
    return number >= 1 && number <= PortMap::portCount;
}

int groupOf(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    if (name.startsWith(QLatin1String("ttyUSB")))
        return 0;
    if (name.startsWith(QLatin1String("ttyACM")))
        return 1;
    if (name.startsWith(QLatin1String("ttyS")))
        return 3;
    return 2;
}

// Natural order: runs of digits compare by value.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            const qulonglong x = a.mid(i, ei - i).toULongLong();
            const qulonglong y = b.mid(j, ej - j).toULongLong();
            if (x != y)
                return x < y;
            i = ei;
            j = ej;
        } else {
            if (a[i] != b[j])
                return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    return a.size() - i < b.size() - j;
}

QString howToMap(int number)
{
    return QStringLiteral("To map a device, choose one for Com%1 in the Port Properties dialog (Port, Properties...), "
                          "or set Com%1 to a device path, loop:// or a remote port (%2) in section [Ports] of the file "
                          "\"Velmora II.ini\" (%3).")
        .arg(number)
        .arg(DeviceUrl::forms(), openSettingsStore()->fileName());
}

} // namespace

QString PortMap::SystemDevice::label() const
{
    return description.isEmpty() ? path : QStringLiteral("%1 \u2014 %2").arg(path, description);
}

PortMap::PortMap()
    : PortMap(currentSystemDevices())
{
}

PortMap::PortMap(QList<SystemDevice> systemDevices)
    : m_system(std::move(systemDevices))
{
    std::stable_sort(m_system.begin(), m_system.end(), [](const SystemDevice &a, const SystemDevice &b) {
        const int ga = groupOf(a.path), gb = groupOf(b.path);
        return ga != gb ? ga < gb : naturalLess(a.path, b.path);
    });
    const auto store = openSettingsStore();
    for (int n = 1; n <= portCount; ++n)
        m_explicit[n - 1] = storeText(*store, keyOf(n)).trimmed();
    assign();

    // Properties OK stores the number in use, and start-up takes it from
    // there: a stored number that cannot be read means the number in use
    // may not be the one the user chose.
    const QString unreadable = settingsStoreUnreadable();
    const QString number = storeText(*store, QStringLiteral("Properties/CommPort"));
    bool isNumber = false;
    const double value = number.trimmed().toDouble(&isNumber);
    m_fileName = store->fileName();
    if (isNumber && value >= 0.5 && value < 16.5)
        m_storedNumber = int(std::nearbyint(value));
    if (!unreadable.isEmpty()) {
        m_unknown = QStringLiteral("The settings file %1 cannot be read (%2), so which device each port number "
                                   "opens is not known. No port opens until the file can be read.")
                        .arg(store->fileName(), unreadable);
    } else if (!number.isEmpty() && !(isNumber && value >= 0.5 && value < 16.5)) {
        m_unknown = QStringLiteral("The port number stored in %1 (CommPort=%2) cannot be read, so the port "
                                   "number in use may not be the one you chose. Choose the port in the Port "
                                   "Properties dialog (Port, Properties...) and press OK, or correct the file.")
                        .arg(store->fileName(), quotedText(number));
    }
}

QList<PortMap::SystemDevice> PortMap::currentSystemDevices()
{
    QList<SystemDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        QString description = info.description();
        if (description.isEmpty())
            description = info.manufacturer();
        if (!info.serialNumber().isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("serial ") + info.serialNumber();
        devices.append({info.systemLocation(), description});
    }
    return devices;
}

void PortMap::assign()
{
    QList<QString> pool;
    for (const SystemDevice &d : m_system) {
        if (std::find(std::begin(m_explicit), std::end(m_explicit), d.path) == std::end(m_explicit))
            pool.append(d.path);
    }
    for (int n = 1; n <= portCount; ++n) {
        QString &device = m_device[n - 1];
        device = m_explicit[n - 1];
        if (!device.isEmpty())
            continue;
        if (n == portCount)
            device = loopDevice;
        else if (!pool.isEmpty())
            device = pool.takeFirst();
    }
}

QString PortMap::device(int number) const
{
    return validNumber(number) ? m_device[number - 1] : QString();
}

bool PortMap::isExplicit(int number) const
{
    return validNumber(number) && !m_explicit[number - 1].isEmpty();
}

void PortMap::setDevice(int number, const QString &device)
{
    if (!validNumber(number))
        return;
    m_explicit[number - 1] = device.trimmed();
    assign();
}

Result PortMap::checkDevice(const QString &device)
{
    if (device == loopDevice || !DeviceUrl::looksLikeUrl(device))
        return Result::success();
    QString why;
    if (DeviceUrl::parse(device, &why))
        return Result::success();
    return Result::failure(why);
}

Result PortMap::save() const
{
    for (int n = 1; n <= portCount; ++n) {
        if (const Result r = checkDevice(m_explicit[n - 1]); !r) {
            return Result::failure(QStringLiteral("The device for Com%1, \"%2\", is not a valid address: %3. "
                                                  "A remote port is written %4.")
                                       .arg(n)
                                       .arg(m_explicit[n - 1], r.error(), DeviceUrl::forms()));
        }
    }
    const auto store = openSettingsStore();
    for (int n = 1; n <= portCount; ++n) {
        if (m_explicit[n - 1].isEmpty())
            store->remove(keyOf(n));
        else
            store->setValue(keyOf(n), m_explicit[n - 1]);
    }
    store->sync();
    if (store->status() != QSettings::NoError)
        return Result::failure(QStringLiteral("The port map could not be written to %1.").arg(store->fileName()));
    return Result::success();
}

Result PortMap::resolve(int number, QString *device) const
{
    if (!validNumber(number))
        return Result::failure(QStringLiteral("Invalid port number %1: ports are numbered 1 to 16.").arg(number));
    if (!m_unknown.isEmpty())
        return Result::failure(m_unknown);
    const QString chosen = m_device[number - 1];
    if (chosen.isEmpty()) {
        return Result::failure(QStringLiteral("No device is mapped to Com%1, and the system has no further serial device to give it. %2")
                                   .arg(number).arg(howToMap(number)));
    }
    if (const Result r = checkDevice(chosen); !r) {
        return Result::failure(QStringLiteral("Com%1 is mapped to \"%2\", which is not a valid address: %3. %4")
                                   .arg(number).arg(chosen, r.error(), howToMap(number)));
    }
    if (!isPresent(chosen)) {
        return Result::failure(QStringLiteral("Com%1 is mapped to the device %2, which is not present. %3")
                                   .arg(number).arg(quotedText(chosen), howToMap(number)));
    }
    if (device)
        *device = chosen;
    return Result::success();
}

bool PortMap::isPresent(const QString &device)
{
    // A path cannot hold a zero character (a damaged store entry may).
    if (device.contains(QChar(0)))
        return false;
    if (device == loopDevice)
        return true;
    if (DeviceUrl::looksLikeUrl(device))
        return DeviceUrl::parse(device).has_value();
    return QFileInfo::exists(device);
}

bool PortMap::isBusy(const QString &device)
{
    if (device == loopDevice || DeviceUrl::looksLikeUrl(device))
        return false;
    // The lock file QSerialPort and other serial programs leave while they
    // hold a device: "LCK..ttyUSB0" with the holder's process id.
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : QFileInfo(device).fileName();
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    static const char *const folders[] = {"/var/lock", "/run/lock", "/tmp", "/var/tmp", "/var/spool/locks", "/etc/locks"};
    for (const char *folder : folders) {
        QFile lock(QDir(QLatin1String(folder)).filePath(QStringLiteral("LCK..") + name));
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        const qint64 pid = lock.readLine().trimmed().toLongLong();
        if (pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            return true;
    }
    return false;
}
