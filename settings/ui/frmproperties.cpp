/*
 * Builds the port properties dialog by hand at fixed pixel places, shows the port's present
 * settings and the device that each port number opens, and passes every edit on to a
 * PropertiesModel and a PortMap. The constructor notes each number's device before any edit,
 * builds the widgets and their connections, then fills them with the present values. List and
 * button-group signals write straight into the model's Choices. The device row reads and writes
 * m_map for the selected number and redraws its state line after each change, and the watcher's
 * signal refills that row while the dialog is open. OK runs the model's apply, which calls
 * storeDeviceMap to save the map and say whether the number's device changed, and the dialog
 * closes only when apply succeeds.
 */
#include "settings/ui/frmproperties.h"

#include "base/ui/windowplace.h"
#include "serial/deviceurl.h"
#include "serial/devicewatcher.h"
#include "settings/devicestate.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

// Makes a named combo box at the height of 21 that every list in the layout uses; findChild
// lookups match the object name.
QComboBox *list(QWidget *parent, const char *name, int x, int y, int width)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(x, y, width, 21);
    return box;
}

QGroupBox *group(QWidget *parent, const QString &caption, const QRect &geometry)
{
    auto *g = new QGroupBox(caption, parent);
    g->setGeometry(geometry);
    return g;
}

QLabel *label(QWidget *parent, const QString &text, const QRect &geometry)
{
    auto *l = new QLabel(text, parent);
    l->setGeometry(geometry);
    return l;
}

// The button's name is the group's name plus the index, so group optFlow and index 2 give
// optFlow2. The index is also the button's id in the group, so idClicked reports it and select()
// can check the button by it.
QRadioButton *option(QWidget *parent, QButtonGroup *group, int index, const QString &caption, int x, int y,
                     int width)
{
    auto *b = new QRadioButton(caption, parent);
    b->setObjectName(group->objectName() + QString::number(index));
    b->setGeometry(x, y, width, 17);
    group->addButton(b, index);
    return b;
}

void fill(QComboBox *box, const QStringList &entries, int selected)
{
    // Clearing first keeps a refill from doubling the entries. Adding items into an empty box
    // already reports index 0 before setCurrentIndex picks the wanted one.
    box->clear();
    box->addItems(entries);
    box->setCurrentIndex(selected);
}

// Checks the button with the given id, or none.
void select(QButtonGroup *group, int id)
{
    // An exclusive group will not let its checked button go unchecked, so exclusivity is off while
    // each button is set; an id that no button has, such as -1, then leaves all of them unchecked.
    group->setExclusive(false);
    for (QAbstractButton *b : group->buttons())
        b->setChecked(group->id(b) == id);
    group->setExclusive(true);
}

} // namespace

namespace {

// Room for the device row under the port list.
constexpr int deviceRows = 44;

// The only entry the list offers besides the devices found on the system. showDeviceState treats
// it as local even though it looks like an address.
const QString loopDevice = QStringLiteral("loop://");

// Each entry of the device box holds what choosing it stores (Qt::UserRole)
// and the device's own path.
constexpr int pathRole = Qt::UserRole + 1;

} // namespace

frmProperties::frmProperties(SerialPort &port, Prompts &prompts, PortDisplay &portDisplay, TerminalOptions &options,
                             SettingsStore &store, DeviceWatcher &devices, QWidget *parent)
    : QDialog(parent),
      m_model(port, prompts, portDisplay, options, store),
      m_serial(port),
      m_devices(devices),
      m_map(store, devices.devices())
{
    setObjectName(QStringLiteral("frmProperties"));
    setWindowTitle(QStringLiteral("CommPort Properties"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);
    // The height grows by deviceRows for the device row: 302 + 44 = 346. The tab and the frame
    // below grow by the same amount.
    setFixedSize(319, 302 + deviceRows);
    // Port numbers run from 1 to portCount and are stored at n - 1. storeDeviceMap compares
    // against this snapshot to tell whether OK changed a number's device.
    for (int n = 1; n <= PortMap::portCount; ++n)
        m_deviceAtOpening[n - 1] = m_map.device(n);
    build();
    centreOnScreen(this);
    // Runs after build(), so the lists exist and their signals already feed the model while they
    // are filled.
    showPresentValues();
    connect(&devices, &DeviceWatcher::devicesChanged, this, &frmProperties::devicesChanged);
}

void frmProperties::build()
{
    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("tabSettings"));
    m_tabs->setGeometry(6, 7, 307, 287 + deviceRows);
    auto *page = new QWidget;
    m_tabs->addTab(page, QStringLiteral("Properties"));

    // Everything else lives on the borderless frame at the top left of the
    // tab's client area.
    m_frame = new QFrame(page);
    m_frame->setObjectName(QStringLiteral("fraSettings"));
    m_frame->setFrameShape(QFrame::NoFrame);
    m_frame->setGeometry(0, 0, 293, 240 + deviceRows);
    m_frame->raise();

    label(m_frame, QStringLiteral("Port:"), QRect(15, 26, 33, 21));
    m_port = list(m_frame, "cboPort", 53, 24, 95);

    m_ok = new QPushButton(QStringLiteral("OK"), m_frame);
    m_ok->setObjectName(QStringLiteral("cmdOK"));
    m_ok->setGeometry(205, 5, 72, 20);
    // Enter presses OK. Cancel never becomes the default button, even when it has focus.
    m_ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), m_frame);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    cancel->setGeometry(205, 29, 72, 20);
    cancel->setAutoDefault(false);

    // The groups start 44 pixels lower than the frame's top controls. That leaves the band from 50
    // to about 90 for the device row: the box at 50 to 71 and the state line at 73 to 90.
    QGroupBox *speed = group(m_frame, QStringLiteral("Maximum Speed"), QRect(12, 56 + deviceRows, 156, 58));
    m_speed = list(speed, "cboSpeed", 25, 22, 113);

    QGroupBox *echo = group(m_frame, QStringLiteral("&Echo"), QRect(173, 56 + deviceRows, 106, 58));
    m_echo = new QButtonGroup(this);
    m_echo->setObjectName(QStringLiteral("optEcho"));
    option(echo, m_echo, 0, QStringLiteral("Off"), 9, 24, 44);
    // Id 0 is Off and id 1 is On; the echo connection below turns id 1 into true.
    option(echo, m_echo, 1, QStringLiteral("On"), 53, 28, 48);

    QGroupBox *connection = group(m_frame, QStringLiteral("Connection Preferences"), QRect(12, 123 + deviceRows, 155, 118));
    connection->setObjectName(QStringLiteral("fraConnection"));
    // The labels start a little left of their places so that they fit the
    // interface font, which runs wider than the one the layout was drawn in.
    label(connection, QStringLiteral("Data Bits:"), QRect(8, 25, 61, 17));
    label(connection, QStringLiteral("Parity:"), QRect(8, 57, 61, 17));
    label(connection, QStringLiteral("Stop Bits:"), QRect(8, 88, 61, 17));
    m_dataBits = list(connection, "cboDataBits", 70, 22, 76);
    m_parity = list(connection, "cboParity", 70, 54, 76);
    m_stopBits = list(connection, "cboStopBits", 70, 84, 76);

    QGroupBox *flow = group(m_frame, QStringLiteral("&Flow Control"), QRect(173, 123 + deviceRows, 108, 118));
    m_flow = new QButtonGroup(this);
    m_flow->setObjectName(QStringLiteral("optFlow"));
    const QStringList flowCaptions{QStringLiteral("None"), QStringLiteral("Xon/Xoff"), QStringLiteral("RTS"),
                                   QStringLiteral("Xon/RTS")};
    // Ids 0 to 3 follow the caption order, 20 pixels apart, so Xon/RTS (i = 3) sits at y = 83.
    for (int i = 0; i < flowCaptions.size(); ++i)
        option(flow, m_flow, i, flowCaptions[i], 12, 23 + 20 * i, 90);

    buildDeviceRow(50);

    PropertiesModel::Choices &c = m_model.choices();
    // The lambdas hold a reference to the model's Choices, which lives as long as the dialog, so
    // every index change lands there at once. A port change also redraws the device row, because
    // the row follows the selected number.
    connect(m_port, &QComboBox::currentIndexChanged, this, [this, &c](int i) {
        c.port = i;
        showDevice();
    });
    connect(m_speed, &QComboBox::currentIndexChanged, this, [&c](int i) { c.settings.speed = i; });
    connect(m_parity, &QComboBox::currentIndexChanged, this, [&c](int i) { c.settings.parity = i; });
    connect(m_dataBits, &QComboBox::currentIndexChanged, this, [&c](int i) { c.settings.dataBits = i; });
    connect(m_stopBits, &QComboBox::currentIndexChanged, this, [&c](int i) { c.settings.stopBits = i; });
    connect(m_flow, &QButtonGroup::idClicked, this, [&c](int i) { c.flowControl = i; });
    connect(m_echo, &QButtonGroup::idClicked, this, [&c](int i) { c.echo = i == 1; });

    // The model calls this step during apply with the number being applied.
    m_model.setDeviceMapStep([this](int number, bool *changed) { return storeDeviceMap(number, changed); });
    connect(m_ok, &QPushButton::clicked, this, &frmProperties::okClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void frmProperties::showPresentValues()
{
    // Loads the present settings into the model's choices before anything reads them.
    m_model.loadPropertySettings();
    // A copy: filling the lists reports each list's selection on the way.
    const PropertiesModel::Choices c = m_model.choices();
    fill(m_port, PortSettingsText::ports(), c.port);
    fill(m_speed, PortSettingsText::speeds(), c.settings.speed);
    fill(m_dataBits, PortSettingsText::dataBits(), c.settings.dataBits);
    fill(m_parity, PortSettingsText::parities(), c.settings.parity);
    fill(m_stopBits, PortSettingsText::stopBits(), c.settings.stopBits);
    select(m_flow, c.flowControl);
    select(m_echo, c.echo ? 1 : 0);
    // Writes the loaded values back, so the model holds them even where the lists reported other
    // indexes while they were being filled.
    m_model.choices() = c;
    showDevice();
}

void frmProperties::okClicked()
{
    // When applyOk returns false, the dialog stays open with the choices as they are.
    if (m_model.applyOk())
        accept();
}

void frmProperties::buildDeviceRow(int top)
{
    label(m_frame, QStringLiteral("Device:"), QRect(8, top + 2, 48, 21));
    m_device = new QComboBox(m_frame);
    m_device->setObjectName(QStringLiteral("cboDevice"));
    m_device->setGeometry(57, top, 224, 21);
    // The box is editable so that a path or an address can be typed. NoInsert keeps typed text out
    // of the list.
    m_device->setEditable(true);
    m_device->setInsertPolicy(QComboBox::NoInsert);
    m_device->setToolTip(QStringLiteral("The device this port number opens: one found on the system, "
                                        "a path such as /dev/ttyUSB0, loop:// to get back what is sent, "
                                        "or a port on the network: rfc2217://host:port (a ser2net port with "
                                        "remote control of the line), socket://host:port (data only); "
                                        "an IPv6 address goes in brackets, as in rfc2217://[::1]:2217"));
    fillDevices();

    m_deviceState = new QLabel(m_frame);
    m_deviceState->setObjectName(QStringLiteral("lblDeviceState"));
    m_deviceState->setGeometry(57, top + 23, 224, 17);

    // activated fires only on a choice by the user. What gets passed on is the entry's stored
    // choice, not its label.
    connect(m_device, &QComboBox::activated, this,
            [this](int i) { deviceChosen(m_device->itemData(i).toString()); });
    // textEdited fires only on typing, not on setEditText, so showDevice writing the text does not
    // loop back here.
    connect(m_device->lineEdit(), &QLineEdit::textEdited, this, &frmProperties::deviceChosen);
}

void frmProperties::fillDevices()
{
    // Silences the box while it is cleared and refilled, so that no selection change is reported
    // halfway through.
    const QSignalBlocker block(m_device);
    m_device->clear();
    for (const PortMap::SystemDevice &d : m_map.systemDevices()) {
        // The label is shown, the choice (a stable name when there is one) goes under
        // Qt::UserRole, and the path goes under pathRole, so findEntry can match either.
        m_device->addItem(d.label(), d.choice());
        const int i = m_device->count() - 1;
        m_device->setItemData(i, d.path, pathRole);
        if (!d.stableName.isEmpty())
            m_device->setItemData(i, QStringLiteral("Stored as %1").arg(d.stableName), Qt::ToolTipRole);
    }
    m_device->addItem(loopDevice, loopDevice);
    m_device->setItemData(m_device->count() - 1, loopDevice, pathRole);
}

// Devices came or went: the list shows them, and numbers without a choice
// take the devices there are now.
void frmProperties::devicesChanged()
{
    // The typed text and the caret are saved first, because the refill clears the edit.
    QLineEdit *edit = m_device->lineEdit();
    const QString typed = edit->text();
    const int caret = edit->cursorPosition();
    m_map.setSystemDevices(m_devices.devices());
    fillDevices();
    showDevice();
    // Text the user is typing stays as it is, caret and all.
    if (m_device->currentIndex() < 0 && edit->text() == typed.trimmed()) {
        edit->setText(typed);
        edit->setCursorPosition(caret);
    }
}

// The entry for a device chosen by its stable name or by its own path.
int frmProperties::findEntry(const QString &device) const
{
    // An empty device selects no entry.
    if (device.isEmpty())
        return -1;
    // The stored choice is matched first, then the device's path.
    const int i = m_device->findData(device);
    return i >= 0 ? i : m_device->findData(device, pathRole);
}

// The port number whose device the row shows; 0 when no number is selected.
int frmProperties::selectedNumber() const
{
    // No selection gives index -1, so the number is 0.
    return m_port->currentIndex() + 1;
}

void frmProperties::showDevice()
{
    // Returns when the row has not been built yet.
    if (!m_device)
        return;
    const QSignalBlocker block(m_device);
    const QString device = m_map.device(selectedNumber());
    const int i = findEntry(device);
    // Index -1 clears the selection, and the device is then shown verbatim. That covers a typed
    // path or a stored name that is not in the list.
    m_device->setCurrentIndex(i);
    if (i < 0)
        m_device->setEditText(device);
    showDeviceState();
}

void frmProperties::showDeviceState()
{
    const int number = selectedNumber();
    const QString device = m_map.device(number);
    QString state;
    QString why;
    std::optional<DeviceUrl> url;
    const bool remote = device != loopDevice && DeviceUrl::looksLikeUrl(device);
    if (remote)
        url = DeviceUrl::parse(device, &why);
    if (number < 1)
        state = QString();
    else if (device.isEmpty())
        state = QStringLiteral("No device: choose one or type a path");
    else if (remote && !url)
        state = QStringLiteral("Not a valid address");
    else if (remote)
        state = url->kind() == DeviceUrl::Kind::Rfc2217 ? QStringLiteral("Remote port (RFC 2217)")
                                                        : QStringLiteral("Remote port, data only (raw TCP)");
    else
        state = deviceStateText(device, m_serial, m_facts);
    // The suffix marks a device the map picked itself rather than one chosen for this number.
    if (!device.isEmpty() && !m_map.isExplicit(number))
        state += QStringLiteral(" (chosen automatically)");
    m_deviceState->setText(state);
    // What is wrong with an address, in full (OK says it too); else the
    // device as stored.
    m_deviceState->setToolTip(why.isEmpty() ? device : why);
}

// A device chosen from the list or typed. Typed text that equals an entry
// of the list stands for that entry's device.
void frmProperties::deviceChosen(const QString &text)
{
    const int i = m_device->findText(text);
    m_map.setDevice(selectedNumber(), i >= 0 ? m_device->itemData(i).toString() : text.trimmed());
    showDeviceState();
}

// OK's first step: the port map is stored before the port is touched, so
// a reopen goes to the device chosen here.
Result frmProperties::storeDeviceMap(int number, bool *deviceChanged)
{
    *deviceChanged = number >= 1 && number <= PortMap::portCount && m_map.device(number) != m_deviceAtOpening[number - 1];
    // Saves the whole map, not just this number, and returns the result to the model's apply. A
    // number outside 1 to portCount reports no change.
    return m_map.save();
}
