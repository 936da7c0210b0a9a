#pragma once

#include "base/result.h"

#include <QList>
#include <QString>
#include <optional>

class SettingsStore;

// Which device each port number 1..16 opens. The settings store's section
// "Ports" holds explicit choices, keys "Com1".."Com16", each a device path,
// "loop://", or the address of a remote port ("rfc2217://host:port",
// "socket://host:port", see DeviceUrl). Numbers without one take the system's serial devices in a
// stable order: USB adapters (ttyUSB*), then ACM adapters (ttyACM*), then
// other devices, then built-in UARTs (ttyS*), each group in natural order
// (ttyUSB2 before ttyUSB10), skipping devices chosen explicitly for another
// number. Com16 without a choice is "loop://", so the program can be tried
// without hardware.
class PortMap
{
public:
    static constexpr int portCount = 16;

    struct SystemDevice {
        QString path;          // "/dev/ttyUSB0"
        QString description;   // "FT232R USB UART, serial A50285BI"; may be empty
        QString usbId = {};    // vendor:product, "0403:6001"; empty when not a USB device
        // The link that names this device by its maker, model and serial
        // number, "/dev/serial/by-id/usb-FTDI_…-if00-port0"; it survives
        // replugging into another socket and reboots. Empty when none.
        QString stableName = {};

        // "/dev/ttyUSB0 — FT232R USB UART, serial A50285BI, USB 0403:6001"
        QString label() const;
        // What choosing this device stores: its stable name when it has one.
        QString choice() const { return stableName.isEmpty() ? path : stableName; }
        bool operator==(const SystemDevice &) const = default;
    };

    // Where the system keeps the stable names of serial devices.
    static QString stableNameFolder() { return QStringLiteral("/dev/serial/by-id"); }

    // Reads the settings store, again from its file when the file has
    // changed since it was read (a hand edit takes effect at the next map);
    // the system's devices come from currentSystemDevices() unless given.
    explicit PortMap(SettingsStore &store);
    PortMap(SettingsStore &store, QList<SystemDevice> systemDevices);

    // The serial devices the system reports now, in no particular order,
    // with the stable names that the links in folder give them.
    static QList<SystemDevice> currentSystemDevices(const QString &folder = stableNameFolder());
    // The devices with the stable name of each whose path a link in folder
    // leads to.
    static QList<SystemDevice> withStableNames(QList<SystemDevice> devices, const QString &folder);

    // The device number opens; empty when none.
    QString device(int number) const;
    // True when the store holds a choice for number.
    bool isExplicit(int number) const;
    // The system's devices in the order unset numbers take them.
    const QList<SystemDevice> &systemDevices() const { return m_system; }
    // Takes the system's devices as they are now; the choices stay.
    void setSystemDevices(QList<SystemDevice> devices);

    // Sets or, with empty text, clears the choice for number; save() stores it.
    void setDevice(int number, const QString &device);
    // Writes the choices to the settings store. Fails, writing nothing, when
    // a choice is an address that is not valid; the message names the port
    // number and says what is wrong.
    Result save() const;

    // Whether text can name a device: any path, loop://, or a valid remote
    // address. A failure says what is wrong with the address.
    static Result checkDevice(const QString &device);

    // The device for number, or a failure that says which device was tried
    // or that none is mapped, and how to map one. Nothing opens while the
    // settings file cannot be read, or while the port number stored there
    // cannot be read: the number in use may then not be the user's.
    Result resolve(int number, QString *device) const;

    // The port number the settings store holds ("CommPort" of the port
    // properties); nothing when none is stored or it cannot be read.
    std::optional<int> storedNumber() const { return m_storedNumber; }
    QString fileName() const { return m_fileName; }

    // Whether a device exists now ("loop://" and a valid remote address
    // always do); a link counts when it leads to one. It does not open the
    // device, so it does not disturb it.
    static bool isPresent(const QString &device);

private:
    void assign();
    QString howToMap(int number) const;

    SettingsStore &m_store;
    QString m_explicit[portCount];
    QString m_device[portCount];
    QList<SystemDevice> m_system;
    QString m_unknown;   // why no number can be trusted; empty when all can
    std::optional<int> m_storedNumber;
    QString m_fileName;
};
