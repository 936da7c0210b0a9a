#include "serial/portmap.h"

#include "base/quotedtext.h"
#include "base/settingsstore.h"
#include "serial/deviceurl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>
#include <cmath>

namespace {

const QString loopDevice = QStringLiteral("loop://");

QString keyOf(int number)
{
    // For 3 the key is "Ports/Com3", the Com3 entry of section [Ports].
    return QStringLiteral("Ports/Com%1").arg(number);
}

bool validNumber(int number)
{
    return number >= 1 && number <= PortMap::portCount;
}

// Sort rank by name: ttyUSB 0, ttyACM 1, any other name 2, ttyS 3, so ttyS devices come last.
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
    // Digit runs compare by value, so "ttyUSB2" comes before "ttyUSB10", where plain text order
    // puts "ttyUSB10" first; runs of equal value but different length, such as "07" and "7",
    // compare as equal and both move on.
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype ei = i, ej = j;
            while (ei < a.size() && a[ei].isDigit())
                ++ei;
            while (ej < b.size() && b[ej].isDigit())
                ++ej;
            // A run too long for qulonglong converts to 0 and so sorts as the value 0.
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
    // When one string runs out, the one with fewer characters left is less, so a prefix comes
    // first; two strings that end together give false.
    return a.size() - i < b.size() - j;
}

} // namespace

// %1 appears twice and is filled by the port number in both places; %2 takes the address forms and
// %3 the settings file name.
QString PortMap::howToMap(int number) const
{
    return QStringLiteral("To map a device, choose one for Com%1 in the Port Properties dialog (Port, Properties...), "
                          "or set Com%1 to a device path, loop:// or a remote port (%2) in section [Ports] of the file "
                          "\"Velmora II.ini\" (%3).")
        .arg(number)
        .arg(DeviceUrl::forms(), m_fileName);
}

// E.g. "/dev/ttyUSB0 — adapter, USB 1234:abcd"; with neither a description nor a USB id the label
// is the path alone.
QString PortMap::SystemDevice::label() const
{
    QString about = description;
    if (!usbId.isEmpty())
        about += (about.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("USB ") + usbId;
    return about.isEmpty() ? path : QStringLiteral("%1 \u2014 %2").arg(path, about);
}

PortMap::PortMap(SettingsStore &store)
    : PortMap(store, currentSystemDevices())
{
}

// A blank entry, after trimming, counts as no explicit device, so assign may give that number a
// system device.
PortMap::PortMap(SettingsStore &store, QList<SystemDevice> systemDevices) : m_store(store)
{
    store.reloadIfChanged();
    for (int n = 1; n <= portCount; ++n)
        m_explicit[n - 1] = store.text(keyOf(n)).trimmed();

    // Properties OK stores the number in use, and start-up takes it from
    // there: a stored number that cannot be read means the number in use
    // may not be the one the user chose.
    const QString unreadable = store.unreadable();
    const QString number = store.text(QStringLiteral("Properties/CommPort"));
    bool isNumber = false;
    const double value = number.trimmed().toDouble(&isNumber);
    m_fileName = store.fileName();
    // A number is taken only when it parses and lies in [0.5, 16.5), rounded to a whole number,
    // e.g. "3" or " 3.2 " gives 3; otherwise m_storedNumber keeps its default.
    if (isNumber && value >= 0.5 && value < 16.5)
        m_storedNumber = int(std::nearbyint(value));
    // An unreadable file outweighs a bad number, so only one message is kept, and an empty
    // CommPort is not an error. A non-empty m_unknown makes resolve fail for every number.
    if (!unreadable.isEmpty()) {
        m_unknown = QStringLiteral("The settings file %1 cannot be read (%2), so which device each port number "
                                   "opens is not known. No port opens until the file can be read.")
                        .arg(m_fileName, unreadable);
    } else if (!number.isEmpty() && !(isNumber && value >= 0.5 && value < 16.5)) {
        m_unknown = QStringLiteral("The port number stored in %1 (CommPort=%2) cannot be read, so the port "
                                   "number in use may not be the one you chose. Choose the port in the Port "
                                   "Properties dialog (Port, Properties...) and press OK, or correct the file.")
                        .arg(m_fileName, quotedText(number));
    }
    setSystemDevices(std::move(systemDevices));
}

void PortMap::setSystemDevices(QList<SystemDevice> devices)
{
    m_system = std::move(devices);
    // Sorted by rank, then by natural order; e.g. ttyS0, ttyUSB10, ttyACM0, ttyUSB2 become
    // ttyUSB2, ttyUSB10, ttyACM0, ttyS0. Stability keeps entries that compare equal in their given
    // order.
    std::stable_sort(m_system.begin(), m_system.end(), [](const SystemDevice &a, const SystemDevice &b) {
        const int ga = groupOf(a.path), gb = groupOf(b.path);
        return ga != gb ? ga < gb : naturalLess(a.path, b.path);
    });
    assign();
}

QList<PortMap::SystemDevice> PortMap::currentSystemDevices(const QString &folder)
{
    QList<SystemDevice> devices;
    // The description falls back to the manufacturer, and the serial number is appended after a
    // comma when there is one.
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        QString description = info.description();
        if (description.isEmpty())
            description = info.manufacturer();
        if (!info.serialNumber().isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("serial ") + info.serialNumber();
        // The ids are written in lowercase hex padded to four digits, e.g. vendor 0x1a gives
        // "001a".
        QString usbId;
        if (info.hasVendorIdentifier() && info.hasProductIdentifier())
            usbId = QStringLiteral("%1:%2").arg(info.vendorIdentifier(), 4, 16, QLatin1Char('0'))
                        .arg(info.productIdentifier(), 4, 16, QLatin1Char('0'));
        // The stable name is left empty here and filled by withStableNames.
        devices.append({info.systemLocation(), description, usbId, QString()});
    }
    return withStableNames(std::move(devices), folder);
}

QList<PortMap::SystemDevice> PortMap::withStableNames(QList<SystemDevice> devices, const QString &folder)
{
    // Sorted, so that a device with two links always gets the same one.
    const QFileInfoList links = QDir(folder).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Entries that are not links are skipped, and a link whose target cannot be resolved gets an
    // empty canonical path and matches no device.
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

// An explicit entry always wins. Numbers without one take pool devices in sorted order, lowest
// number first. E.g. with Com1 set to "/dev/ttyUSB1" and system devices ttyUSB0, ttyUSB1 and
// ttyACM0, the pool is ttyUSB0 then ttyACM0, so Com2 gets ttyUSB0, Com3 gets ttyACM0, and the
// numbers after that stay empty except the last.
void PortMap::assign()
{
    // A device chosen for a number, by its path or its stable name, goes to
    // no other.
    const auto chosen = [this](const QString &device) {
        // Empty names never match, so a device without a stable name is not excluded just because
        // some numbers have no entry.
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

// Out-of-range numbers give an empty string, as an unmapped number does.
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
    // Only the in-memory map changes until save; an empty or blank device clears the entry, so
    // assign gives that number a device again.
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
    // All entries are checked first, so one bad entry leaves every Ports key in the store
    // unchanged.
    for (int n = 1; n <= portCount; ++n) {
        if (const Result r = checkDevice(m_explicit[n - 1]); !r) {
            return Result::failure(QStringLiteral("The device for Com%1, \"%2\", is not a valid address: %3. "
                                                  "A remote port is written %4.")
                                       .arg(n)
                                       .arg(m_explicit[n - 1], r.error(), DeviceUrl::forms()));
        }
    }
    for (int n = 1; n <= portCount; ++n) {
        // An empty entry removes its key rather than storing an empty text.
        if (m_explicit[n - 1].isEmpty())
            m_store.remove(keyOf(n));
        else
            m_store.setText(keyOf(n), m_explicit[n - 1]);
    }
    if (!m_store.write())
        return Result::failure(QStringLiteral("The port map could not be written to %1.").arg(m_store.fileName()));
    return Result::success();
}

Result PortMap::resolve(int number, QString *device) const
{
    // Unreadable settings block every number, even one whose mapping looks valid.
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
        return Result::failure(QStringLiteral("Com%1 is mapped to the device %2, which is not present. "
                                              "If it is a USB adapter, check that it is plugged in. %3")
                                   .arg(number).arg(quotedText(chosen), howToMap(number)));
    }
    // device may be null when only the check is wanted.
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
    // A well-formed remote address counts as present without any connection being made.
    if (DeviceUrl::looksLikeUrl(device))
        return DeviceUrl::parse(device).has_value();
    // Any existing node at the path counts as present, whatever its kind.
    return QFileInfo::exists(device);
}
