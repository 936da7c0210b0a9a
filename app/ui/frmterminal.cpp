/*
 * Builds the main terminal window in code: a fixed-size client area of absolutely placed widgets
 * under a menu bar, with a toolbar, two text panes, command boxes, a display-mode group and a
 * status bar. Every menu item, toolbar button and panel gets an objectName or key, which menuItem,
 * toolbarButton, toolbarClick and statusPanel use to find it again. Apart from Exit and the links
 * that make toolbar buttons follow their menu items, the window wires no behaviour; the *Controls
 * methods hand groups of its widgets and both timers to the classes that do. setTimeColumnWidth
 * widens both panes and all that spans them, and closeEvent leaves the choice to close to a
 * handler.
 */
#include "app/ui/frmterminal.h"

#include "app/ui/clickableimage.h"
#include "app/ui/statuspanel.h"
#include "base/ui/fonts.h"
#include "commands/ui/updownarrows.h"
#include "display/ui/paneedit.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>

namespace {

QFont uiFont(qreal points)
{
    return interfaceFont(points, true);
}

// The panes' font: a bold fixed-pitch font sized so that a pane line holds
// about 42 characters, the width the line counting assumes.
QFont paneFont(int pixelSize)
{
    // A pixel size, not a point size, so the number of characters on a pane line does not change
    // with the screen's point-to-pixel scaling.
    QFont f = fixedPitchFont();
    f.setPixelSize(pixelSize);
    return f;
}

QLabel *label(QWidget *parent, const char *name, const QString &text, const QRect &geometry, const QFont &font,
              Qt::Alignment align = Qt::AlignCenter)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(geometry);
    l->setFont(font);
    // Labels are centred unless told otherwise; every call in this file takes the default.
    l->setAlignment(align);
    return l;
}

} // namespace

frmTerminal::frmTerminal(QWidget *parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmTerminal"));
    setWindowTitle(QStringLiteral("Velmora II"));
    setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
    // CustomizeWindowHint leaves off every button not asked for, so only the close button and
    // system menu show; nothing can minimise or maximise the window.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                   | Qt::MSWindowsFixedSizeDialogHint);

    auto *client = m_client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    // All children are placed by absolute geometry inside this size; setTimeColumnWidth widens it.
    client->setFixedSize(clientWidth, clientHeight);
    client->setAutoFillBackground(true);
    QPalette pal = client->palette();
    // A fixed grey rather than the style's window colour; the toolbar's style sheet uses the same
    // grey.
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    client->setPalette(pal);
    setCentralWidget(client);

    // Menus must come first: buildToolbar links buttons to the menu items' members, which would
    // still be null otherwise.
    buildMenus();
    buildToolbar(client);
    buildControls(client);
    buildStatusBar(client);

    m_connectTimer = new QTimer(this);
    m_connectTimer->setObjectName(QStringLiteral("Timer1"));
    // One tick a second; ConnectionController starts and stops it and works out the time shown
    // from its clock.
    m_connectTimer->setInterval(1000);
    m_statusResetTimer = new QTimer(this);
    m_statusResetTimer->setObjectName(QStringLiteral("Timer2"));
    m_statusResetTimer->setInterval(2000);
    // Single-shot, two seconds: each start restarts the count, so the status panel is cleared two
    // seconds after the latest message, not the first.
    m_statusResetTimer->setSingleShot(true);

    // The layout then fixes the window at its size hint, so the user cannot resize it and
    // adjustSize follows the client's fixed size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

QAction *frmTerminal::addItem(QMenu *menu, const char *name, const QString &caption, bool checkable)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QLatin1String(name));
    // A checkable item turns its own mark over each time it is triggered.
    a->setCheckable(checkable);
    return a;
}

void frmTerminal::buildMenus()
{
    QMenuBar *bar = menuBar();
    auto menu = [&](const char *name, const QString &caption) {
        QMenu *m = bar->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    QMenu *file = menu("mnuFile", QStringLiteral("&File"));
    m_mnuClrDisplay = addItem(file, "mnuClrDisplay", QStringLiteral("Clear Display"));
    m_mnuCmdEdit = addItem(file, "mnuCmdEdit", QStringLiteral("Command Edit"));
    m_mnuOpenLog = addItem(file, "mnuOpenLog", QStringLiteral("Open Log..."));
    m_mnuCloseLog = addItem(file, "mnuCloseLog", QStringLiteral("Close Log"));
    // Disabled at start; the Close Log File button copies this in buildToolbar.
    m_mnuCloseLog->setEnabled(false);
    file->addSeparator();
    m_mnuSendText = addItem(file, "mnuSendText", QStringLiteral("&Send File..."));
    // Enabled only while the port is open; ConnectionController's showOpenItems switches it.
    m_mnuSendText->setEnabled(false);
    file->addSeparator();
    m_mnuRecordSession = addItem(file, "mnuRecordSession", QStringLiteral("Record Session..."));
    m_mnuStopRecording = addItem(file, "mnuStopRecording", QStringLiteral("Stop Recording"));
    m_mnuStopRecording->setEnabled(false);
    m_mnuSession = addItem(file, "mnuSession", QStringLiteral("Session..."));
    file->addSeparator();
    m_mnuSendProtocol = addItem(file, "mnuSendProtocol", QStringLiteral("Send with Protocol..."));
    m_mnuReceiveProtocol = addItem(file, "mnuReceiveProtocol", QStringLiteral("Receive with Protocol..."));
    m_mnuAutoReceive = addItem(file, "mnuAutoReceive", QStringLiteral("Receive Automatically"), true);
    file->addSeparator();
    // Kept only to connect it to close once all menus are built.
    QAction *exit = addItem(file, "mnuFileExit", QStringLiteral("Exit"));

    QMenu *port = menu("mnuPort", QStringLiteral("&Port"));
    m_mnuOpen = addItem(port, "mnuOpen", QStringLiteral("Port &Open"), true);
    port->addSeparator();
    m_mnuProperties = addItem(port, "mnuProperties", QStringLiteral("Properties..."));
    port->addSeparator();
    m_mnuReconnect = addItem(port, "mnuReconnect", QStringLiteral("Reconnect Automatically"), true);

    QMenu *rs232 = menu("mnuRS232", QStringLiteral("&RS232"));
    m_mnuInputLen = addItem(rs232, "mnuInputLen", QStringLiteral("&Input Length..."));
    m_mnuRThreshold = addItem(rs232, "mnuRThreshold", QStringLiteral("&Rec Threshold..."));
    m_mnuSThreshold = addItem(rs232, "mnuSThreshold", QStringLiteral("&Send Threshold..."));
    m_mnuParRep = addItem(rs232, "mnuParRep", QStringLiteral("Parity..."));
    m_mnuDTREnable = addItem(rs232, "mnuDTREnable", QStringLiteral("&DTR Enable"), true);
    rs232->addSeparator();
    m_mnuAppend = addItem(rs232, "mnuAppend", QStringLiteral("Append CR with Linefeeds"), true);
    m_mnuLineFeeds = addItem(rs232, "mnuLineFeeds", QStringLiteral("Delete Line Feeds"), true);
    // The object name keeps its lower-case b, unlike the member; lookups through menuItem must use
    // "mnubreakFrame".
    m_mnuBreakFrameOff = addItem(rs232, "mnubreakFrame", QStringLiteral("Turn Off Break/Frame Msg"), true);
    m_mnuNullDiscard = addItem(rs232, "mnuNullDiscard", QStringLiteral("Null Discard On"), true);
    rs232->addSeparator();
    m_mnuHCD = addItem(rs232, "mnuHCD", QStringLiteral("&CD Status..."));
    m_mnuHCTS = addItem(rs232, "mnuHCTS", QStringLiteral("CTS Status..."));
    m_mnuHDSR = addItem(rs232, "mnuHDSR", QStringLiteral("DSR Status..."));
    rs232->addSeparator();
    m_mnuLevelPanes = addItem(rs232, "mnuLevelPanes", QStringLiteral("Level Panes"), true);
    // Level Panes is the one check item marked at start.
    m_mnuLevelPanes->setChecked(true);

    QMenu *call = menu("mnuCall", QStringLiteral("Phone"));
    m_mnuDial = addItem(call, "mnuDial", QStringLiteral("&Dial Number..."));
    m_mnuHangUp = addItem(call, "mnuHangUp", QStringLiteral("&Hang Up"));
    // Hang Up waits for an open port; showOpenRows enables it.
    m_mnuHangUp->setEnabled(false);

    QMenu *view = menu("mnuView", QStringLiteral("&View"));
    m_mnuAnsiColours = addItem(view, "mnuAnsiColours", QStringLiteral("ANSI Colours"), true);
    m_mnuUtf8 = addItem(view, "mnuUtf8", QStringLiteral("UTF-8"), true);
    QMenu *timestamps = view->addMenu(QStringLiteral("Timestamps"));
    timestamps->setObjectName(QStringLiteral("mnuTimestamps"));
    // These four are put in no action group here, so each turns its own mark over independently;
    // the same holds for the HEX Frames items below.
    m_mnuTimestamps = {addItem(timestamps, "mnuTimestampsOff", QStringLiteral("Off"), true),
                       addItem(timestamps, "mnuTimestampsTimeOfDay", QStringLiteral("Time of Day"), true),
                       addItem(timestamps, "mnuTimestampsSinceConnect", QStringLiteral("Since Connect"), true),
                       addItem(timestamps, "mnuTimestampsSincePrevious", QStringLiteral("Since Previous Line"), true)};
    QMenu *frames = view->addMenu(QStringLiteral("HEX Frames"));
    frames->setObjectName(QStringLiteral("mnuHexFrames"));
    m_mnuHexFrames = {addItem(frames, "mnuHexFramesOff", QStringLiteral("Off"), true),
                      addItem(frames, "mnuHexFrames15", QStringLiteral("1.5 Character Times"), true),
                      addItem(frames, "mnuHexFrames35", QStringLiteral("3.5 Character Times"), true),
                      addItem(frames, "mnuHexFrames10", QStringLiteral("10 Character Times"), true)};
    m_mnuFind = addItem(view, "mnuFind", QStringLiteral("Find..."));
    m_mnuFind->setShortcut(Qt::Key_F3);
    // Shift+F3 finds backwards; it has no item of its own.
    m_findPrevious = new QAction(this);
    m_findPrevious->setObjectName(QStringLiteral("findPrevious"));
    m_findPrevious->setShortcut(Qt::SHIFT | Qt::Key_F3);
    // Added to the window so its shortcut works with no visible item in any menu.
    addAction(m_findPrevious);
    QMenu *script = menu("mnuScript", QStringLiteral("&Script"));
    m_mnuRunScript = addItem(script, "mnuRunScript", QStringLiteral("Run Script..."));
    m_mnuStopScript = addItem(script, "mnuStopScript", QStringLiteral("Stop Script"));
    m_mnuStopScript->setEnabled(false);
    script->addSeparator();
    for (int i = 0; i < recentScripts; ++i) {
        // qPrintable's buffer lives to the end of this statement, and addItem turns it into the
        // object name before returning. The items are named mnuRecentScript1 upward and start with
        // no text.
        QAction *a = addItem(script, qPrintable(QStringLiteral("mnuRecentScript%1").arg(i + 1)), QString());
        // Hidden at start; an empty item would otherwise show as a blank row under the separator.
        a->setVisible(false);
        m_mnuRecentScripts << a;
    }

    QMenu *help = menu("mnuHelp", QStringLiteral("Help"));
    m_mnuAbout = addItem(help, "mnuAbout", QStringLiteral("About"));
    // Not kept in a member; only menuItem with "mnuHelpFile" reaches it.
    addItem(help, "mnuHelpFile", QStringLiteral("Help File"));
    m_mnuUserGuide = addItem(help, "mnuUserGuide", QStringLiteral("&User Guide"));

    // "Plot..." stands last in the View menu, below every item added above.
    m_mnuPlot = addItem(view, "mnuPlot", QStringLiteral("&Plot..."));

    // Exit closes the window the usual way, so it too passes through closeEvent and its handler.
    connect(exit, &QAction::triggered, this, &QWidget::close);
}

void frmTerminal::buildToolbar(QWidget *client)
{
    // A child of the client rather than a main-window toolbar, placed by geometry; its 28 pixel
    // height is where the panes begin.
    m_toolbar = new QToolBar(client);
    m_toolbar->setObjectName(QStringLiteral("tbrToolBar"));
    m_toolbar->setGeometry(0, 0, clientWidth, 28);
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setIconSize(QSize(20, 20));
    m_toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_toolbar->setStyleSheet(QStringLiteral("QToolBar { background: rgb(192, 192, 192); border: none; }"));

    struct Button {
        const char *key;
        const char *icon;
        const char *tip;
        bool enabled;
    };
    // An entry with a null key stands for a separator. The keys are what toolbarButton,
    // toolbarClick and the pairs below use; "Clear Display" has a space and no tooltip.
    static const Button buttons[] = {
        {nullptr, nullptr, nullptr, true},
        {"OpenLogFile", "openlog", "Open Log File...", true},
        {"CloseLogFile", "closelog", "Close Log File", false},
        {nullptr, nullptr, nullptr, true},
        {"DialPhoneNumber", "dial", "Dial Phone Number...", true},
        {"HangUpPhone", "hangup", "Hang Up Phone", false},
        {nullptr, nullptr, nullptr, true},
        {"Properties", "properties", "Properties...", true},
        {nullptr, nullptr, nullptr, true},
        {"TransmitTextFile", "sendfile", "Transmit text file", false},
        {nullptr, nullptr, nullptr, true},
        {"EditCommands", "editcommands", "Edit Command Protocol...", true},
        {nullptr, nullptr, nullptr, true},
        {"Clear Display", "cleardisplay", nullptr, true},
    };
    for (const Button &b : buttons) {
        if (!b.key) {
            m_toolbar->addSeparator();
            continue;
        }
        const QString key = QLatin1String(b.key);
        // The action gets no text, so only the icon named in the table shows on the button.
        auto *a = new QAction(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(b.icon))), QString(), this);
        a->setObjectName(key);
        // The button with no tooltip shows none: an action with no text and
        // no tooltip gives Qt nothing to show.
        if (b.tip)
            a->setToolTip(QLatin1String(b.tip));
        a->setEnabled(b.enabled);
        m_toolbar->addAction(a);
        // Stores the button under its key; an unknown key later gives null from the map.
        m_buttons.insert(key, a);
    }

    // Menu items and toolbar buttons that do the same thing are enabled and
    // disabled together: each button follows its item.
    const std::pair<QAction *, const char *> pairs[] = {
        {m_mnuOpenLog, "OpenLogFile"}, {m_mnuCloseLog, "CloseLogFile"}, {m_mnuDial, "DialPhoneNumber"},
        {m_mnuHangUp, "HangUpPhone"},  {m_mnuProperties, "Properties"}, {m_mnuSendText, "TransmitTextFile"},
        {m_mnuCmdEdit, "EditCommands"},
    };
    // Each key in this list appears in the table above, so every lookup finds its button.
    for (const auto &[item, key] : pairs) {
        QAction *b = button(key);
        // The state is copied once first, because enabledChanged fires only on a later change; a
        // button set otherwise in the table would stay out of step until then.
        b->setEnabled(item->isEnabled());
        // The link goes one way: the button follows its item, while enabling a button directly
        // leaves the item as it was.
        connect(item, &QAction::enabledChanged, b, &QAction::setEnabled);
    }

    // A 16 by 16 frame on the toolbar at a fixed place, handed out through displayControls as
    // toolbarEndFrame.
    m_toolbarEndFrame = new QFrame(m_toolbar);
    m_toolbarEndFrame->setObjectName(QStringLiteral("Frame1"));
    m_toolbarEndFrame->setFrameShape(QFrame::NoFrame);
    m_toolbarEndFrame->setGeometry(267, 5, 16, 16);
}

void frmTerminal::buildControls(QWidget *client)
{
    const QFont bold825 = uiFont(8.25);

    m_txData = new PaneEdit(client);
    m_txData->setObjectName(QStringLiteral("txtTxData"));
    // The left pane runs from x 0 to 357 and the right from 357 to 718, both from y 28 to 324;
    // setTimeColumnWidth adds to these same base numbers.
    m_txData->setGeometry(0, 28, 357, 296);
    m_term = new PaneEdit(client);
    m_term->setObjectName(QStringLiteral("txtTerm"));
    m_term->setGeometry(357, 28, 361, 296);
    for (PaneEdit *pane : {m_txData, m_term}) {
        pane->setFont(paneFont(13));
        // A scroll bar that always shows keeps the text width the same whether or not the text
        // overflows.
        pane->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    }

    label(client, "lblTxData", QStringLiteral("TRANSMITTED DATA"), QRect(77, 329, 190, 22), bold825);
    label(client, "lblRxData", QStringLiteral("RECEIVED DATA"), QRect(441, 329, 190, 15), bold825);

    m_imgConnected = new ClickableImage(client);
    m_imgConnected->setObjectName(QStringLiteral("imgConnected"));
    // The two pictures differ in size but share nearly the same centre: (43 + 44, 344 + 20) is
    // (87, 364), and (47 + 41, 346 + 18) is (88, 364).
    m_imgConnected->setGeometry(43, 344, 88, 40);
    m_imgConnected->setSvg(QStringLiteral(":/icons/connected.svg"));
    m_imgConnected->setToolTip(QStringLiteral("Port open: click to close it"));
    m_imgNotConnected = new ClickableImage(client);
    m_imgNotConnected->setObjectName(QStringLiteral("imgNotConnected"));
    m_imgNotConnected->setGeometry(47, 346, 82, 36);
    m_imgNotConnected->setSvg(QStringLiteral(":/icons/notconnected.svg"));
    m_imgNotConnected->setToolTip(QStringLiteral("Port closed: click to open it"));
    // The port starts closed, so only the closed-port picture shows.
    m_imgConnected->hide();

    // The command boxes use the same fixed-pitch family as the panes, two pixels larger.
    const QFont nameFont = paneFont(15);
    m_pressCmd = new QLineEdit(client);
    m_pressCmd->setObjectName(QStringLiteral("txtPressCmd"));
    m_pressCmd->setGeometry(171, 350, 150, 27);
    m_pressCmd->setFont(nameFont);
    m_pressUpDn = new UpDownArrows(client);
    m_pressUpDn->setObjectName(QStringLiteral("PRESSUPDN"));
    m_pressUpDn->setGeometry(322, 350, 16, 27);
    m_releaseCmd = new QLineEdit(client);
    m_releaseCmd->setObjectName(QStringLiteral("txtRELEASECMD"));
    m_releaseCmd->setGeometry(364, 350, 150, 27);
    m_releaseCmd->setFont(nameFont);
    m_releaseUpDn = new UpDownArrows(client);
    m_releaseUpDn->setObjectName(QStringLiteral("RELEASEUPDN"));
    m_releaseUpDn->setGeometry(511, 350, 16, 27);

    label(client, "Label1", QStringLiteral("PRESS COMMAND"), QRect(185, 382, 129, 17), bold825);
    label(client, "Label2", QStringLiteral("RELEASE COMMAND"), QRect(372, 382, 133, 17), bold825);

    auto *mode = new QGroupBox(QStringLiteral("DISPLAY MODE"), client);
    mode->setObjectName(QStringLiteral("MODE"));
    mode->setGeometry(557, 357, 142, 76);
    mode->setFont(bold825);
    m_ascii = new QRadioButton(QStringLiteral("ASCII"), mode);
    m_ascii->setObjectName(QStringLiteral("ASCII"));
    m_ascii->setGeometry(7, 28, 60, 32);
    // ASCII starts checked; the two buttons share one parent, so Qt keeps exactly one of them
    // checked.
    m_ascii->setChecked(true);
    m_hex = new QRadioButton(QStringLiteral("HEX"), mode);
    m_hex->setObjectName(QStringLiteral("HEX"));
    m_hex->setGeometry(77, 28, 60, 32);

    m_tx = new QPushButton(QStringLiteral("Tx"), client);
    m_tx->setObjectName(QStringLiteral("CommandTX"));
    m_tx->setGeometry(308, 408, 84, 47);
    m_tx->setFont(uiFont(18));

    auto *decoration = new ClickableImage(client);
    decoration->setObjectName(QStringLiteral("Picture1"));
    decoration->setGeometry(7, 400, 257, 57);
    // Nothing connects to this picture's clicked, so the arrow cursor keeps it from looking
    // clickable.
    decoration->setCursor(Qt::ArrowCursor);
    decoration->setSvg(QStringLiteral(":/icons/picture1.svg"));
}

void frmTerminal::buildStatusBar(QWidget *client)
{
    // A child of the client placed by geometry under the controls, not the main window's own
    // status bar.
    auto *bar = new QStatusBar(client);
    bar->setObjectName(QStringLiteral("sbrStatus"));
    bar->setSizeGripEnabled(false);
    bar->setGeometry(0, 469, clientWidth, 21);
    // Stretch 0 keeps a panel at its minimum width; the settings panel alone has stretch 1 and
    // takes the width the others leave.
    auto panel = [&](QLabel *l, const char *key, const QString &tip, int minWidth, int stretch) {
        l->setObjectName(QLatin1String(key));
        l->setToolTip(tip);
        l->setMinimumWidth(minWidth);
        l->setFrameShape(QFrame::Panel);
        l->setFrameShadow(QFrame::Sunken);
        bar->addWidget(l, stretch);
        return l;
    };
    // The connect time always has room for its longest text, and the settings
    // panel for its own; a status message longer than the rest of the bar is
    // shortened in the middle.
    m_status = panel(new StatusPanel(QStringLiteral("Status:"), bar), "Status",
                     QStringLiteral("Communications Port Status"), 96, 0);
    m_settings = panel(new QLabel(QStringLiteral("Settings:"), bar), "Settings",
                       QStringLiteral("Communications Port Settings"), 0, 1);
    // The width of the longest time text plus 12 pixels for frame and margins; if the text is 50
    // pixels wide the panel gets 62, and never less than 47.
    const int timeWidth = bar->fontMetrics().horizontalAdvance(QStringLiteral(" 00:00:00")) + 12;
    m_connectTime = panel(new QLabel(bar), "ConnectTime", QStringLiteral("Connect Time"), qMax(47, timeWidth), 0);
    // The running script's name and line; hidden while no script runs.
    m_script = panel(new StatusPanel(bar), "Script", QStringLiteral("Running Script"), 96, 0);
    // Hidden at start; scriptControls hands it out with the script items.
    m_script->setVisible(false);
}

void frmTerminal::toolbarClick(const QString &key)
{
    // An unknown key gives null from the map, and then nothing happens.
    if (QAction *b = m_buttons.value(key))
        b->trigger();
}

ConnectionControls frmTerminal::connectionControls() const
{
    // Brace initialisation fills ConnectionControls in field order, so this list must keep the
    // struct's order; swapping two QAction or QLabel entries would still compile and wire the
    // wrong control.
    return {m_mnuOpen, m_mnuSendText, m_mnuDial, m_mnuHangUp, m_imgConnected, m_imgNotConnected,
            m_status, m_settings, m_connectTime, m_connectTimer, m_statusResetTimer, m_mnuReconnect};
}

DisplayControls frmTerminal::displayControls() const
{
    DisplayControls c;
    // The controls hold a non-const window pointer while these getters are const.
    c.window = const_cast<frmTerminal *>(this);
    c.client = m_client;
    c.toolbarEndFrame = m_toolbarEndFrame;
    c.txtTxData = m_txData;
    c.txtTerm = m_term;
    c.ascii = m_ascii;
    c.hex = m_hex;
    c.mnuClrDisplay = m_mnuClrDisplay;
    // The key contains a space, as written in the toolbar table.
    c.clearDisplayButton = button("Clear Display");
    c.mnuAppend = m_mnuAppend;
    c.mnuLineFeeds = m_mnuLineFeeds;
    return c;
}

CommandControls frmTerminal::commandControls() const
{
    CommandControls c;
    c.window = const_cast<frmTerminal *>(this);
    c.txtPressCmd = m_pressCmd;
    c.txtReleaseCmd = m_releaseCmd;
    c.pressUpDn = m_pressUpDn;
    c.releaseUpDn = m_releaseUpDn;
    c.commandTx = m_tx;
    c.mnuCmdEdit = m_mnuCmdEdit;
    c.editCommandsButton = button("EditCommands");
    return c;
}

SettingsControls frmTerminal::settingsControls() const
{
    SettingsControls c;
    c.window = const_cast<frmTerminal *>(this);
    c.mnuProperties = m_mnuProperties;
    c.propertiesButton = button("Properties");
    c.mnuOpen = m_mnuOpen;
    c.mnuSendText = m_mnuSendText;
    c.mnuInputLen = m_mnuInputLen;
    c.mnuRThreshold = m_mnuRThreshold;
    c.mnuSThreshold = m_mnuSThreshold;
    c.mnuParRep = m_mnuParRep;
    c.mnuDTREnable = m_mnuDTREnable;
    c.mnuBreakFrameOff = m_mnuBreakFrameOff;
    c.mnuNullDiscard = m_mnuNullDiscard;
    c.mnuHCD = m_mnuHCD;
    c.mnuHCTS = m_mnuHCTS;
    c.mnuHDSR = m_mnuHDSR;
    c.mnuLevelPanes = m_mnuLevelPanes;
    return c;
}

ViewControls frmTerminal::viewControls() const
{
    ViewControls c;
    c.txtTxData = m_txData;
    c.txtTerm = m_term;
    c.mnuOpen = m_mnuOpen;
    c.mnuAnsiColours = m_mnuAnsiColours;
    c.mnuUtf8 = m_mnuUtf8;
    c.mnuTimestamps = m_mnuTimestamps;
    c.mnuHexFrames = m_mnuHexFrames;
    c.mnuFind = m_mnuFind;
    c.findPrevious = m_findPrevious;
    c.window = const_cast<frmTerminal *>(this);
    return c;
}

PlotControls frmTerminal::plotControls() const
{
    PlotControls c;
    c.window = const_cast<frmTerminal *>(this);
    c.mnuPlot = m_mnuPlot;
    return c;
}

void frmTerminal::setTimeColumnWidth(int width)
{
    // An unchanged width returns early and leaves the layout alone.
    if (width == m_timeColumnWidth)
        return;
    m_timeColumnWidth = width;
    // The left pane grows to the right, the right pane moves over and grows,
    // and what stands right of the panes moves with them.
    m_txData->setGeometry(0, 28, 357 + width, 296);
    // With width 40 the left pane is 397 wide, and the right pane starts at 397 and is 401 wide;
    // the client grows by 80.
    m_term->setGeometry(357 + width, 28, 361 + width, 296);
    m_client->setFixedSize(clientWidth + 2 * width, clientHeight);
    m_toolbar->setFixedWidth(clientWidth + 2 * width);
    // No member holds the status bar, so it is found by its object name.
    if (auto *bar = m_client->findChild<QStatusBar *>(QStringLiteral("sbrStatus")))
        bar->setFixedWidth(clientWidth + 2 * width);
    // Resizes the window to the new fixed client size at once.
    adjustSize();
}

ProtocolControls frmTerminal::protocolControls() const
{
    ProtocolControls c;
    c.window = const_cast<frmTerminal *>(this);
    c.mnuSendProtocol = m_mnuSendProtocol;
    c.mnuReceiveProtocol = m_mnuReceiveProtocol;
    c.mnuAutoReceive = m_mnuAutoReceive;
    return c;
}

TransferControls frmTerminal::transferControls() const
{
    TransferControls c;
    c.window = const_cast<frmTerminal *>(this);
    c.mnuOpenLog = m_mnuOpenLog;
    c.mnuCloseLog = m_mnuCloseLog;
    c.mnuSendText = m_mnuSendText;
    c.mnuDial = m_mnuDial;
    c.mnuHangUp = m_mnuHangUp;
    c.openLogButton = button("OpenLogFile");
    c.closeLogButton = button("CloseLogFile");
    c.transmitTextFileButton = button("TransmitTextFile");
    c.dialButton = button("DialPhoneNumber");
    c.hangUpButton = button("HangUpPhone");
    return c;
}

SessionControls frmTerminal::sessionControls() const
{
    SessionControls c;
    c.window = const_cast<frmTerminal *>(this);
    c.mnuRecordSession = m_mnuRecordSession;
    c.mnuStopRecording = m_mnuStopRecording;
    c.mnuSession = m_mnuSession;
    c.hex = m_hex;
    return c;
}

ScriptControls frmTerminal::scriptControls() const
{
    ScriptControls c;
    c.mnuRunScript = m_mnuRunScript;
    c.mnuStopScript = m_mnuStopScript;
    c.mnuRecent = m_mnuRecentScripts;
    c.script = m_script;
    return c;
}

QAction *frmTerminal::menuItem(const QString &name) const
{
    // Searches every descendant by object name, menu items and the findPrevious action included;
    // null when no child has the name.
    return findChild<QAction *>(name);
}

QAction *frmTerminal::toolbarButton(const QString &key) const
{
    return m_buttons.value(key);
}

QLabel *frmTerminal::statusPanel(const QString &key) const
{
    // The keys are the panels' object names: Status, Settings, ConnectTime and Script; any other
    // key gives null.
    for (QLabel *panel : {m_status, m_settings, m_connectTime, m_script}) {
        if (panel->objectName() == key)
            return panel;
    }
    return nullptr;
}

bool frmTerminal::connectedPictureInFront() const
{
    // Visible relative to the window, so the answer holds even while the window itself is hidden;
    // showConnectedPicture hides whichever picture is behind.
    return m_imgConnected->isVisibleTo(const_cast<frmTerminal *>(this));
}

void frmTerminal::closeEvent(QCloseEvent *event)
{
    // With no handler set, the close always goes ahead; a handler that returns false keeps the
    // window open.
    if (m_closeHandler && !m_closeHandler()) {
        event->ignore();
        return;
    }
    event->accept();
}
