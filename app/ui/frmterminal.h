#pragma once

#include <QHash>
#include <QMainWindow>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTimer;
class QToolBar;
class ClickableImage;
class PaneEdit;

// The main window. It creates every control at its place with its name as
// objectName, and otherwise only forwards events: the parts of the program
// find its controls by name and connect to them.
//
// Names: menus mnuFile, mnuPort, mnuRS232, mnuCall, mnuHelp; menu items mnu*
// (QActions; check items are checkable, and Qt inverts their mark before
// triggered() fires); toolbar buttons are QActions named by their key
// ("OpenLogFile", ..., "Clear Display"); status panels are QLabels named by
// their key ("Status", "Settings", "ConnectTime") inside sbrStatus; timers
// Timer1 and Timer2 are QTimers.
class frmTerminal : public QMainWindow
{
    Q_OBJECT
public:
    explicit frmTerminal(QWidget *parent = nullptr);

    // Toolbar dispatch: a click on a button runs the handler registered for
    // exactly its key, upper and lower case distinct; other keys do nothing.
    void setToolbarHandler(const QString &key, std::function<void()> handler);
    void toolbarClick(const QString &key);

    // Runs when the user closes the window (close box or Exit). Returns false
    // when the shutdown is called off, and the window stays open.
    void setCloseHandler(std::function<bool()> handler) { m_closeHandler = std::move(handler); }

    QAction *menuItem(const QString &name) const;
    QAction *toolbarButton(const QString &key) const;
    QLabel *statusPanel(const QString &key) const;
    PaneEdit *txtTxData() const { return m_txData; }
    PaneEdit *txtTerm() const { return m_term; }
    QTimer *timer1() const { return m_timer1; }
    QTimer *timer2() const { return m_timer2; }
    ClickableImage *imgConnected() const { return m_imgConnected; }
    ClickableImage *imgNotConnected() const { return m_imgNotConnected; }

    // Brings the picture for an open or a closed port to the front.
    void showConnectedPicture(bool connected);
    bool connectedPictureInFront() const;

    // The client area's fixed size.
    static constexpr int clientWidth = 719;
    static constexpr int clientHeight = 490;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenus();
    void buildToolbar(QWidget *client);
    void buildControls(QWidget *client);
    void buildStatusBar(QWidget *client);
    QAction *addItem(QMenu *menu, const char *name, const QString &caption, bool checkable = false);

    QHash<QString, std::function<void()>> m_toolbarHandlers;
    std::function<bool()> m_closeHandler;
    QToolBar *m_toolbar = nullptr;
    PaneEdit *m_txData = nullptr;
    PaneEdit *m_term = nullptr;
    QTimer *m_timer1 = nullptr;
    QTimer *m_timer2 = nullptr;
    ClickableImage *m_imgConnected = nullptr;
    ClickableImage *m_imgNotConnected = nullptr;
};
