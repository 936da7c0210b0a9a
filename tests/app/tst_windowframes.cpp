// The title-bar buttons of every window, on a real X server under the openbox
// window manager (withopenbox.sh starts both). A window of fixed size asks the
// window manager for a title and a close box only, and its size hints leave
// nothing to resize or maximise; the command editor, which may be resized,
// keeps every button; the splash window has no title bar at all. What the
// window asks is read from its properties (_MOTIF_WM_HINTS, WM_NORMAL_HINTS),
// what openbox grants from _NET_WM_ALLOWED_ACTIONS, which it sets on every
// window it manages.
#include "app/ui/frmterminal.h"
#include "app/ui/qtprompts.h"
#include "display/ui/frmhexwarning.h"
#include "startedprogram.h"
#include "transfer/ui/frmcancelsend.h"

#include <QAction>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <functional>
#include <tuple>

namespace {

QString xprop(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xprop"), args);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// The Motif hints' bits (flags, then functions and decorations).
enum : quint32 {
    hasFunctions = 1,
    hasDecorations = 2,
    functionAll = 1,
    functionResize = 2,
    functionMinimize = 8,
    functionMaximize = 16,
    functionClose = 32,
    decorationAll = 1,
    decorationTitle = 8,
    decorationMinimize = 32,
    decorationMaximize = 64,
};

// Whether a Motif value allows bit: with its "all" bit set, the value lists
// what is left out.
bool motifAllows(quint32 value, quint32 bit)
{
    return (value & functionAll) ? !(value & bit) : (value & bit) != 0;
}

struct Frame
{
    QList<quint32> motif;   // flags, functions, decorations, ...
    QStringList allowed;    // _NET_WM_ALLOWED_ACTIONS without their prefix
    QSize minimum, maximum; // from WM_NORMAL_HINTS; invalid when not given
    QString type;           // the first _NET_WM_WINDOW_TYPE

    quint32 functions() const { return motif.size() > 1 && (motif[0] & hasFunctions) ? motif[1] : functionAll; }
    quint32 decorations() const
    {
        return motif.size() > 2 && (motif[0] & hasDecorations) ? motif[2] : decorationAll;
    }
};

QSize sizeHint(const QString &hints, const char *which)
{
    const QRegularExpression re(QStringLiteral("%1 size: (\\d+) by (\\d+)").arg(QLatin1String(which)));
    const QRegularExpressionMatch m = re.match(hints);
    return m.hasMatch() ? QSize(m.captured(1).toInt(), m.captured(2).toInt()) : QSize();
}

// The actions openbox allows on the window; empty until openbox manages it.
QString allowedActions(const QWidget *window)
{
    const QString actions =
        xprop({QStringLiteral("-id"), QString::number(window->winId()), QStringLiteral("_NET_WM_ALLOWED_ACTIONS")});
    return actions.contains(QLatin1String("_NET_WM_ACTION_")) ? actions : QString();
}

// Waits until openbox manages the window, then reads its properties.
Frame readFrame(QWidget *window)
{
    const QString id = QString::number(window->winId());
    QString actions;
    if (!QTest::qWaitFor([&] { return !(actions = allowedActions(window)).isEmpty(); }, 10000))
        qWarning("openbox has not taken the window %s", qPrintable(window->objectName()));
    Frame f;
    static const QRegularExpression action(QStringLiteral("_NET_WM_ACTION_(\\w+)"));
    for (const QRegularExpressionMatch &m : action.globalMatch(actions))
        f.allowed << m.captured(1);
    const QString motif = xprop({QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")});
    static const QRegularExpression number(QStringLiteral("0x[0-9a-f]+"));
    for (const QRegularExpressionMatch &m : number.globalMatch(motif.section(QLatin1Char('='), 1)))
        f.motif << m.captured(0).toUInt(nullptr, 16);
    const QString hints = xprop({QStringLiteral("-id"), id, QStringLiteral("WM_NORMAL_HINTS")});
    f.minimum = sizeHint(hints, "minimum");
    f.maximum = sizeHint(hints, "maximum");
    static const QRegularExpression type(QStringLiteral("_NET_WM_WINDOW_TYPE_(\\w+)"));
    f.type = type.match(xprop({QStringLiteral("-id"), id, QStringLiteral("_NET_WM_WINDOW_TYPE")})).captured(1);
    return f;
}

enum class Kind { Fixed, FixedWithoutClose, Sizable, Splash };

// What is wrong with a window's frame for its kind; empty when nothing is.
QStringList faults(const Frame &f, Kind kind)
{
    QStringList out;
    auto expect = [&](bool ok, const QString &what) {
        if (!ok)
            out << what;
    };
    if (kind == Kind::Splash) {
        expect(f.type == QLatin1String("SPLASH") || (f.decorations() & ~decorationAll) == 0,
               QStringLiteral("the splash window asks for a frame"));
        expect(!f.allowed.contains(QLatin1String("MAXIMIZE_HORZ")), QStringLiteral("openbox lets it be maximised"));
        return out;
    }
    expect(f.allowed.contains(QLatin1String("MOVE")), QStringLiteral("openbox does not let it be moved"));
    const bool fixed = kind != Kind::Sizable;
    const quint32 fn = f.functions();
    const quint32 deco = f.decorations();
    if (fixed) {
        expect(f.minimum.isValid() && f.minimum == f.maximum,
               QStringLiteral("its size hints let it be resized (minimum %1x%2, maximum %3x%4)")
                   .arg(f.minimum.width())
                   .arg(f.minimum.height())
                   .arg(f.maximum.width())
                   .arg(f.maximum.height()));
        // A button shows where both its function and its decoration are allowed.
        for (const auto &[function, decoration, name] :
             {std::tuple{functionMinimize, decorationMinimize, "minimise"},
              std::tuple{functionMaximize, decorationMaximize, "maximise"}})
            expect(!motifAllows(fn, function) || !motifAllows(deco, decoration),
                   QStringLiteral("it asks for a %1 button (Motif functions 0x%2, decorations 0x%3)")
                       .arg(QLatin1String(name))
                       .arg(fn, 0, 16)
                       .arg(deco, 0, 16));
        expect(!f.allowed.contains(QLatin1String("MAXIMIZE_HORZ")) && !f.allowed.contains(QLatin1String("MAXIMIZE_VERT")),
               QStringLiteral("openbox lets it be maximised"));
        expect(!f.allowed.contains(QLatin1String("RESIZE")), QStringLiteral("openbox lets it be resized"));
    } else {
        expect(f.allowed.contains(QLatin1String("RESIZE")), QStringLiteral("openbox does not let it be resized"));
        expect(f.allowed.contains(QLatin1String("MAXIMIZE_HORZ")), QStringLiteral("openbox does not let it be maximised"));
        expect(f.allowed.contains(QLatin1String("MINIMIZE")), QStringLiteral("openbox does not let it be minimised"));
    }
    expect(motifAllows(deco, decorationTitle), QStringLiteral("it asks for no title bar"));
    const bool close = motifAllows(fn, functionClose);
    if (kind == Kind::FixedWithoutClose)
        expect(!close, QStringLiteral("it asks for a close box"));
    else
        expect(close, QStringLiteral("it asks for no close box"));
    return out;
}

// Reads the frame of the modal window that open() shows.
QStringList faultsOfModal(const std::function<void()> &open, Kind kind)
{
    QStringList found;
    if (!whileModalOpen(open, [&](QWidget *window) { found = faults(readFrame(window), kind); }))
        found << QStringLiteral("no modal window opened");
    return found;
}

QStringList faultsOfShown(QWidget *w, Kind kind)
{
    w->show();
    return faults(readFrame(w), kind);
}

} // namespace

class TestWindowFrames : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // A window mapped while openbox is still starting up may be passed
        // over: a first window is shown again until openbox takes it.
        QWidget first;
        QVERIFY(QTest::qWaitFor(
            [&] {
                first.show();
                if (QTest::qWaitFor([&] { return !allowedActions(&first).isEmpty(); }, 2000))
                    return true;
                first.hide();
                return false;
            },
            30000));
    }

    void framesFitTheirWindows_data()
    {
        QTest::addColumn<QString>("window");
        for (const char *w : {"frmTerminal", "frmSplash1", "frmProperties", "frmCommandEdit", "frmHexWarning",
                              "frmCancelSend", "message box", "input box"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

    void framesFitTheirWindows()
    {
        QFETCH(QString, window);
        QStringList found;
        if (window == QLatin1String("frmTerminal")) {
            StartedProgram p;
            found = faultsOfShown(p.app.window(), Kind::Fixed);
        } else if (window == QLatin1String("frmSplash1")) {
            StartedProgram p;
            found = faultsOfShown(p.app.splash(), Kind::Splash);
        } else if (window == QLatin1String("frmProperties")) {
            StartedProgram p;
            p.app.window()->show();
            found = faultsOfModal([&] { p.app.window()->menuItem(QStringLiteral("mnuProperties"))->trigger(); },
                                  Kind::Fixed);
        } else if (window == QLatin1String("frmCommandEdit")) {
            StartedProgram p;
            p.app.window()->show();
            found = faultsOfModal([&] { p.app.window()->menuItem(QStringLiteral("mnuCmdEdit"))->trigger(); },
                                  Kind::Sizable);
        } else if (window == QLatin1String("frmHexWarning")) {
            frmHexWarning w;
            found = faultsOfShown(&w, Kind::Fixed);
        } else if (window == QLatin1String("frmCancelSend")) {
            frmCancelSend w;
            w.startSend(QStringLiteral("/home/operator/startup.txt"), 1000);
            found = faults(readFrame(&w), Kind::FixedWithoutClose);
            w.finishSend();
        } else {
            // The boxes of the real prompts, over the main window.
            StartedProgram p;
            p.app.window()->show();
            QtPrompts prompts;
            prompts.setParentWindow(p.app.window());
            if (window == QLatin1String("message box"))
                found = faultsOfModal(
                    [&] {
                        prompts.message(QStringLiteral("Please open a port before, trying to transmit a key strokes."),
                                        Prompts::Icon::Warning, Prompts::Buttons::Ok, QStringLiteral("Cannot Transmit"));
                    },
                    Kind::Fixed);
            else
                found = faultsOfModal(
                    [&] { prompts.input(QStringLiteral("Enter the number to dial:"), QStringLiteral("Dial"), QString()); },
                    Kind::Fixed);
        }
        QVERIFY2(found.isEmpty(), qPrintable(window + QStringLiteral(": ") + found.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestWindowFrames)
#include "tst_windowframes.moc"
