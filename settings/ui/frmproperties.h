#pragma once

#include "serial/devicefacts.h"
#include "serial/portmap.h"
#include "settings/propertiesmodel.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class DeviceWatcher;
class PortDisplay;
class Prompts;
class SerialPort;
class SettingsStore;
struct TerminalOptions;

// The port properties dialog, "CommPort Properties". Created for each
// opening and shown modally; it shows the port's present values, and OK
// applies and stores the user's choices (PropertiesModel). An OK that stops
// at a failure leaves the dialog open with the choices as they are.
//
// Under the port list it shows the device the selected number opens, with
// its description and USB vendor:product, and whether it is present and who
// holds it. The user may choose another device found on the system, type a
// path or the address of a port on the network (rfc2217://host:port,
// socket://host:port), or choose loop://; OK stores the choices in the port
// map, Cancel forgets them. Choosing a device that has a stable name stores
// that name, so the choice survives replugging; typed paths are stored as
// typed. The list follows devices that come and go while the dialog is open.
// An address that is not valid is shown as such at once, and OK says what is
// wrong with it and stops, so it never reaches an opening.
//
// Controls by name: tabSettings, fraSettings, cboPort, cboDevice,
// lblDeviceState, cboSpeed, cboDataBits, cboParity, cboStopBits, cmdOK,
// cmdCancel; the option buttons optFlow0..3 (button group optFlow) and
// optEcho0..1 (button group optEcho).
class frmProperties : public QDialog
{
    Q_OBJECT
public:
    // store: where the port map and OK's choices are kept. devices: the
    // system's serial devices, followed while the dialog is open.
    frmProperties(SerialPort &port, Prompts &prompts, PortDisplay &portDisplay, TerminalOptions &options,
                  SettingsStore &store, DeviceWatcher &devices, QWidget *parent = nullptr);

    PropertiesModel &model() { return m_model; }

    // Fills the lists and selects the port's values and the echo setting.
    void showPresentValues();

private:
    void build();
    void okClicked();
    void buildDeviceRow(int top);
    void fillDevices();
    void devicesChanged();
    int findEntry(const QString &device) const;
    int selectedNumber() const;
    void showDevice();
    void showDeviceState();
    void deviceChosen(const QString &text);
    Result storeDeviceMap(int number, bool *deviceChanged);

    PropertiesModel m_model;
    SerialPort &m_serial;
    DeviceWatcher &m_devices;
    DeviceFacts m_facts;
    QTabWidget *m_tabs = nullptr;
    QFrame *m_frame = nullptr;
    QComboBox *m_port = nullptr;
    QComboBox *m_speed = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_stopBits = nullptr;
    QButtonGroup *m_flow = nullptr;
    QButtonGroup *m_echo = nullptr;
    QPushButton *m_ok = nullptr;
    QComboBox *m_device = nullptr;
    QLabel *m_deviceState = nullptr;
    PortMap m_map;
    QString m_deviceAtOpening[PortMap::portCount];
};
