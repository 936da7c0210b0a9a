#include "serial/portmap.h"

#include "base/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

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
                          "or set Com%1 to a device path or loop:// in section [Ports] of the file \"Velmora II.ini\" (%2).")
        .arg(number)
        .arg(openSettingsStore()->fileName());
}

} // namespace

QString PortMap::SystemDevice::label() const
{
    QString about = description;
    if (!usbId.isEmpty())
        about += (about.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("USB ") + usbId;
    return about.isEmpty() ? path : QStringLiteral("%1 \u2014 %2").arg(path, about);
}

PortMap::PortMap()
    : PortMap(currentSystemDevices())
{
}

PortMap::PortMap(QList<SystemDevice> systemDevices)
{
    const auto store = openSettingsStore();
    for (int n = 1; n <= portCount; ++n)
        m_explicit[n - 1] = store->value(keyOf(n)).toString().trimmed();
    setSystemDevices(std::move(systemDevices));
}

void PortMap::setSystemDevices(QList<SystemDevice> devices)
{
    m_system = std::move(devices);
    std::stable_sort(m_system.begin(), m_system.end(), [](const SystemDevice &a, const SystemDevice &b) {
        const int ga = groupOf(a.path), gb = groupOf(b.path);
        return ga != gb ? ga < gb : naturalLess(a.path, b.path);
    });
    assign();
}

QList<PortMap::SystemDevice> PortMap::currentSystemDevices(const QString &folder)
{
    QList<SystemDevice> devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        QString description = info.description();
        if (description.isEmpty())
            description = info.manufacturer();
        if (!info.serialNumber().isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("serial ") + info.serialNumber();
        QString usbId;
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            usbId = QStringLiteral("%1:%2").arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                        .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        devices.append({info.systemLocation(), description, usbId, QString()});
    }
    return withStableNames(std::move(devices), folder);
}

QList<PortMap::SystemDevice> PortMap::withStableNames(QList<SystemDevice> devices, const QString &folder)
{
    // Sorted, so that a device with two links always gets the same one.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &link : links) {
        if (!link.isSymLink())
            continue;
        const QString target = link.canonicalFilePath();
        for (SystemDevice &d : devices) {
            if (d.stableName.isEmpty() && !target.isEmpty() && QFileInfo(d.path).canonicalFilePath() == target)
                d.stableName = link.absoluteFilePath();
        }
    }
    return devices;
}

void PortMap::assign()
{
    // A device chosen for a number, by its path or its stable name, goes to
    // no other.
    const auto chosen = [this](const QString &device) {
        return !device.isEmpty() && std::find(std::begin(m_explicit), std::end(m_explicit), device) != std::end(m_explicit);
    };
    QList<QString> pool;
    for (const SystemDevice &d : m_system) {
        if (!chosen(d.path) && !chosen(d.stableName))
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

Result PortMap::save() const
{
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
    const QString chosen = m_device[number - 1];
    if (chosen.isEmpty()) {
        return Result::failure(QStringLiteral("No device is mapped to Com%1, and the system has no further serial device to give it. %2")
                                   .arg(number).arg(howToMap(number)));
    }
    if (!isPresent(chosen)) {
        return Result::failure(QStringLiteral("Com%1 is mapped to the device %2, which is not present. "
                                              "If it is a USB adapter, check that it is plugged in. %3")
                                   .arg(number).arg(chosen, howToMap(number)));
    }
    if (device)
        *device = chosen;
    return Result::success();
}

bool PortMap::isPresent(const QString &device)
{
    return device == loopDevice || QFileInfo::exists(device);
}
