#pragma once

#include "app/ui/connectioncontroller.h"
#include "app/ui/scriptcontrols.h"
#include "commands/ui/commandcontrols.h"
#include "display/ui/displaycontrols.h"
#include "display/ui/viewcontrols.h"
#include "plot/ui/plotcontrols.h"
#include "settings/ui/settingscontrols.h"
#include "transfer/ui/sessioncontrols.h"
#include "transfer/ui/transfercontrols.h"
#include "transfer/ui/protocolcontrols.h"

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolBar;
class ClickableImage;
class PaneEdit;
class UpDownArrows;

// The main window. It creates every control at its place with its name as
// objectName, and hands each part of the program the controls it works with
// as a struct of typed pointers; it otherwise only forwards events.
//
// Names: menus mnuFile, mnuPort, mnuRS232, mnuCall, mnuScript, mnuHelp; menu items mnu*
// (QActions; check items are checkable, and Qt inverts their mark before
// triggered() fires); toolbar buttons are QActions named by their key
// ("OpenLogFile", ..., "Clear Display"); status panels are QLabels named by
// their key ("Status", "Settings", "ConnectTime") inside sbrStatus; timers
// Timer1 and Timer2 are QTimers. Members have names that say what they are
// for (m_connectTimer is Timer1, m_mnuBreakFrameOff is mnubreakFrame); the
// objectNames stay those above.
class frmTerminal : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmTerminal(QWidget *parent = nullptr);

    // The controls of each part.
    ConnectionControls connectionControls() const;
    DisplayControls displayControls() const;
    CommandControls commandControls() const;
    SettingsControls settingsControls() const;
    TransferControls transferControls() const;
    SessionControls sessionControls() const;
    ViewControls viewControls() const;

    // Widens each pane by width pixels for the time column at its left (0:
    // none), the window with them; the text keeps its columns.
    void setTimeColumnWidth(int width);
    ScriptControls scriptControls() const;
    PlotControls plotControls() const;
    ProtocolControls protocolControls() const;

    // Toolbar dispatch: a click runs the button whose key is exactly key,
    // upper and lower case distinct; other keys do nothing.
    void toolbarClick(const QString &key);

    // Runs when the user closes the window (close box or Exit). Returns false
    // when the shutdown is called off, and the window stays open.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

    QAction *mnuAbout() const { return m_mnuAbout; }
    QAction *mnuUserGuide() const { return m_mnuUserGuide; }
    QAction *mnuDTREnable() const { return m_mnuDTREnable; }
    QAction *mnuNullDiscard() const { return m_mnuNullDiscard; }
    QAction *mnuBreakFrameOff() const { return m_mnuBreakFrameOff; }
    QAction *mnuLevelPanes() const { return m_mnuLevelPanes; }
    QAction *mnuReconnect() const { return m_mnuReconnect; }

    // For tests: controls by name or key.
    QAction *menuItem(const QString &name) const;
    QAction *toolbarButton(const QString &key) const;
    QLabel *statusPanel(const QString &key) const;
    PaneEdit *txtTxData() const { return m_txData; }
    PaneEdit *txtTerm() const { return m_term; }
    QTimer *connectTimer() const { return m_connectTimer; }
    QTimer *statusResetTimer() const { return m_statusResetTimer; }
    ClickableImage *imgConnected() const { return m_imgConnected; }
    ClickableImage *imgNotConnected() const { return m_imgNotConnected; }

    // Whether the picture for an open port is the one in front.
    bool connectedPictureInFront() const;

    // The client area's fixed size.
    static constexpr int clientWidth = 719;
    static constexpr int clientHeight = 490;
    // The recent scripts the Script menu lists.
    static constexpr int recentScripts = 5;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildToolbar(QWidget *client);
    void buildControls(QWidget *client);
    void buildStatusBar(QWidget *client);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool checkable = false);
    QAction *button(const char *key) const { return m_buttons.value(QLatin1String(key)); }

    std::function<bool()> m_closeHandler;
    QHash<QString, QAction *> m_buttons;   // toolbar buttons by key
    QWidget *m_client = nullptr;
    QToolBar *m_toolbar = nullptr;
    QFrame *m_toolbarEndFrame = nullptr;
    PaneEdit *m_txData = nullptr;
    PaneEdit *m_term = nullptr;
    QTimer *m_connectTimer = nullptr;
    QTimer *m_statusResetTimer = nullptr;
    ClickableImage *m_imgConnected = nullptr;
    ClickableImage *m_imgNotConnected = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_settings = nullptr;
    QLabel *m_connectTime = nullptr;
    QLabel *m_script = nullptr;
    QLineEdit *m_pressCmd = nullptr;
    QLineEdit *m_releaseCmd = nullptr;
    UpDownArrows *m_pressUpDn = nullptr;
    UpDownArrows *m_releaseUpDn = nullptr;
    QRadioButton *m_ascii = nullptr;
    QRadioButton *m_hex = nullptr;
    QPushButton *m_tx = nullptr;

    // Menu items, by the names the menus give them.
    QAction *m_mnuClrDisplay = nullptr;
    QAction *m_mnuCmdEdit = nullptr;
    QAction *m_mnuOpenLog = nullptr;
    QAction *m_mnuCloseLog = nullptr;
    QAction *m_mnuSendText = nullptr;
    QAction *m_mnuRecordSession = nullptr;
    QAction *m_mnuStopRecording = nullptr;
    QAction *m_mnuSession = nullptr;
    QAction *m_mnuOpen = nullptr;
    QAction *m_mnuProperties = nullptr;
    QAction *m_mnuReconnect = nullptr;
    QAction *m_mnuInputLen = nullptr;
    QAction *m_mnuRThreshold = nullptr;
    QAction *m_mnuSThreshold = nullptr;
    QAction *m_mnuParRep = nullptr;
    QAction *m_mnuDTREnable = nullptr;
    QAction *m_mnuAppend = nullptr;
    QAction *m_mnuLineFeeds = nullptr;
    QAction *m_mnuBreakFrameOff = nullptr;
    QAction *m_mnuNullDiscard = nullptr;
    QAction *m_mnuHCD = nullptr;
    QAction *m_mnuHCTS = nullptr;
    QAction *m_mnuHDSR = nullptr;
    QAction *m_mnuLevelPanes = nullptr;
    QAction *m_mnuDial = nullptr;
    QAction *m_mnuHangUp = nullptr;
    QAction *m_mnuAbout = nullptr;
    QAction *m_mnuUserGuide = nullptr;
    QAction *m_mnuAnsiColours = nullptr;
    QAction *m_mnuUtf8 = nullptr;
    std::array<QAction *, 4> m_mnuTimestamps{};
    std::array<QAction *, 4> m_mnuHexFrames{};
    QAction *m_mnuFind = nullptr;
    QAction *m_findPrevious = nullptr;
    QAction *m_mnuPlot = nullptr;
    int m_timeColumnWidth = 0;
    QAction *m_mnuRunScript = nullptr;
    QAction *m_mnuStopScript = nullptr;
    QList<QAction *> m_mnuRecentScripts;
    QAction *m_mnuSendProtocol = nullptr;
    QAction *m_mnuReceiveProtocol = nullptr;
    QAction *m_mnuAutoReceive = nullptr;
};
