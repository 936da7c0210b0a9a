// Every window's labels, buttons, option buttons, frame titles and list
// entries show their whole text with the fonts the program uses: the room a
// text needs (font metrics, word wrap counted) is measured against the part
// of its control that is on screen.
#include "app/ui/frmterminal.h"
#include "app/ui/statuspanel.h"
#include "display/ui/frmhexwarning.h"
#include "startedprogram.h"
#include "transfer/ui/frmcancelsend.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionGroupBox>
#include <QtTest>

namespace {

// The part of w's rectangle, in w's coordinates, that its parents up to the
// window leave on screen.
QRect visibleRect(const QWidget *w, const QWidget *window)
{
    // The rectangle starts in w's own coordinates; each step of the loop below moves it into the
    // parent's coordinates and clips it to the parent, so whatever a parent cuts off is lost.
    QRect r = w->rect();
    const QWidget *child = w;
    // The walk stops when the window has just been clipped in, or when there is no parent left. If
    // w is the window itself, its rectangle comes back unclipped.
    for (const QWidget *p = w->parentWidget(); child != window && p; child = p, p = p->parentWidget()) {
        r.translate(child->pos());
        r &= p->rect();
    }
    // r is now in the window's coordinates, and shifting it back by w's offset in the window
    // returns it to w's. Example: w at 10,5 and 100x20 inside a window 80 wide gives 10,5 70x20,
    // then 0,0 70x20.
    return r.translated(-w->mapTo(window, QPoint(0, 0)));
}

QString describe(const QWidget *w, const QString &text, const QRect &needed, const QRect &room)
{
    // An unnamed widget is reported by its class name.
    const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
    // The first arg fills %1 and %2 at once. Each later arg fills the lowest placeholder left, so
    // %10 is filled last.
    return QStringLiteral("%1 \"%2\": the text takes %3x%4 at %5,%6, the control shows %7x%8 at %9,%10")
        .arg(name, text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(needed.x())
        .arg(needed.y())
        .arg(room.width())
        .arg(room.height())
        .arg(room.x())
        .arg(room.y());
}

// Where a label draws its plain text: its contents less margin and indent.
QRect labelTextArea(const QLabel *l)
{
    QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    int indent = l->indent();
    // A negative indent means automatic: a framed label then indents by half the width of an 'x'.
    // An unframed one stays negative and gets no indent.
    if (indent < 0 && l->frameWidth() > 0)
        indent = l->fontMetrics().horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0) {
        // Logical alignment becomes left or right for the layout direction. The indent is taken
        // only on the sides the text is aligned to, so centred text loses none.
        const Qt::Alignment a = QStyle::visualAlignment(l->layoutDirection(), l->alignment());
        if (a & Qt::AlignLeft)
            r.setLeft(r.left() + indent);
        if (a & Qt::AlignRight)
            r.setRight(r.right() - indent);
        if (a & Qt::AlignTop)
            r.setTop(r.top() + indent);
        if (a & Qt::AlignBottom)
            r.setBottom(r.bottom() - indent);
    }
    return r;
}

// Walk gathers one message for each text in a window that does not fit.
class Walk
{
public:
    explicit Walk(QWidget *window) : m_window(window) {}

    QStringList misfits()
    {
        // findChildren searches all descendants. Widgets hidden relative to the window, and child
        // windows, are skipped.
        for (QWidget *w : m_window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(m_window) || w->isWindow())
                continue;
            // Widgets of any other type are not measured.
            if (auto *l = qobject_cast<QLabel *>(w))
                label(l);
            else if (auto *b = qobject_cast<QPushButton *>(w))
                pushButton(b);
            else if (auto *c = qobject_cast<QCheckBox *>(w))
                option(c, QStyle::SE_CheckBoxContents);
            else if (auto *r = qobject_cast<QRadioButton *>(w))
                option(r, QStyle::SE_RadioButtonContents);
            else if (auto *g = qobject_cast<QGroupBox *>(w))
                frameTitle(g);
            else if (auto *box = qobject_cast<QComboBox *>(w))
                list(box);
        }
        // m_misfits is never cleared, so a second call on the same Walk repeats every entry.
        return m_misfits;
    }

private:
    // The text drawn in area with the given flags must lie inside room.
    void expect(const QWidget *w, const QRect &area, int flags, const QString &text, const QRect &room)
    {
        // itemTextRect lays the text into area with the flags and can reach past area when the
        // text is too long; the containment test catches that.
        const QRect needed = w->style()->itemTextRect(w->fontMetrics(), area, flags, w->isEnabled(), text);
        if (!room.contains(needed))
            m_misfits << describe(w, text, needed, room);
    }

    void label(const QLabel *l)
    {
        // Pictures and rich text are not measured here.
        if (l->text().isEmpty() || l->textFormat() == Qt::RichText
            || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text())))
            return;
        int flags = int(QStyle::visualAlignment(l->layoutDirection(), l->alignment()));
        if (l->wordWrap())
            flags |= Qt::TextWordWrap;
        // A status panel shortens a text too long for it, by design.
        const auto *panel = qobject_cast<const StatusPanel *>(l);
        // The text is laid into the label's text area, but it only has to stay within the label's
        // visible part.
        expect(l, labelTextArea(l), flags, panel ? panel->shownText() : l->text(), visibleRect(l, m_window));
    }

    // Where the style puts a button's caption.
    static QRect captionArea(const QAbstractButton *b, QStyle::SubElement contentsElement)
    {
        // The option carries the button's font, state, text and icon, so the style's contents
        // rectangle leaves room for the icon.
        QStyleOptionButton opt;
        opt.initFrom(b);
        opt.text = b->text();
        opt.icon = b->icon();
        opt.iconSize = b->iconSize();
        return b->style()->subElementRect(contentsElement, &opt, b);
    }

    void pushButton(const QPushButton *b)
    {
        // Buttons without a caption are skipped.
        if (b->text().isEmpty())
            return;
        const QRect contents = captionArea(b, QStyle::SE_PushButtonContents);
        // With TextShowMnemonic the '&' marker is not drawn, so it takes no width.
        int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
        // The class is matched by name, and such buttons are measured with word wrap.
        if (b->inherits("WrappingButton"))
            flags |= Qt::TextWordWrap;
        // The caption must stay inside the style's contents area and also on screen.
        expect(b, contents, flags, b->text(), contents & visibleRect(b, m_window));
    }

    void option(const QAbstractButton *b, QStyle::SubElement contentsElement)
    {
        const QRect contents = captionArea(b, contentsElement);
        // Check box and option button captions are measured left-aligned, mirrored for
        // right-to-left layouts.
        const int flags =
            int(QStyle::visualAlignment(b->layoutDirection(), Qt::AlignLeft | Qt::AlignVCenter)) | Qt::TextShowMnemonic;
        expect(b, contents, flags, b->text(), contents & visibleRect(b, m_window));
    }

    void frameTitle(const QGroupBox *g)
    {
        if (g->title().isEmpty())
            return;
        QStyleOptionGroupBox opt;
        opt.initFrom(g);
        opt.text = g->title();
        opt.lineWidth = 1;
        opt.midLineWidth = 0;
        opt.textAlignment = g->alignment();
        opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        // A checkable frame's title rectangle leaves room for its check box.
        if (g->isCheckable())
            opt.subControls |= QStyle::SC_GroupBoxCheckBox;
        if (g->isFlat())
            opt.features |= QStyleOptionFrame::Flat;
        const QRect title = g->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, g);
        // The title is laid into the style's label rectangle but only needs to stay within the
        // visible frame.
        expect(g, title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, g->title(), visibleRect(g, m_window));
    }

    // Every entry of a fixed list must fit its box, since any may be chosen.
    // Typed lists hold the user's own text and are left out.
    void list(const QComboBox *box)
    {
        if (box->isEditable())
            return;
        // Each entry is measured as if it were the current one, with an option built afresh.
        for (int i = 0; i < box->count(); ++i) {
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            opt.editable = false;
            opt.frame = box->hasFrame();
            opt.currentText = box->itemText(i);
            // The edit field is where a non-editable box draws its current entry.
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
            // The label is drawn one pixel in from each side of the field.
            const QRect area = field.adjusted(1, 0, -1, 0);
            expect(box, area, Qt::AlignLeft | Qt::AlignVCenter, box->itemText(i), area & visibleRect(box, m_window));
        }
    }

    QWidget *m_window;
    QStringList m_misfits;
};

// The window is shown and pending events are handled, so layouts have set the sizes before
// anything is measured.
QStringList misfitsOf(QWidget *window)
{
    window->show();
    QCoreApplication::processEvents();
    return Walk(window).misfits();
}

// Walks the modal window that a menu item of the program opens.
QStringList misfitsOfModal(StartedProgram &p, const char *item)
{
    QStringList found;
    // The walk runs in the second callback, while the modal window is open.
    const bool opened = whileModalOpen([&] { p.app.window()->menuItem(QLatin1String(item))->trigger(); },
                                       [&](QWidget *window) { found = misfitsOf(window); });
    // When no modal window opens, the result holds a message instead of staying empty, so the test
    // fails.
    if (!opened)
        found << QStringLiteral("%1 opened no modal window").arg(QLatin1String(item));
    return found;
}

} // namespace

class TestTextFit : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Relative paths the program uses then resolve inside the temporary directory, which is
        // removed with m_dir.
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }

    void everyTextFitsItsControl_data()
    {
        QTest::addColumn<QString>("window");
        // A row's name alone selects the branch below that builds its window.
        for (const char *w : {"frmTerminal", "frmTerminal long status", "frmSplash1", "frmCommandEdit", "frmProperties", "frmHexWarning",
                              "frmCancelSend short path", "frmCancelSend long path"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }

    void everyTextFitsItsControl()
    {
        QFETCH(QString, window);
        QStringList misfits;
        if (window.startsWith(QLatin1String("frmTerminal"))) {
            // Each branch keeps its started program alive only until the branch ends.
            StartedProgram p;
            // The long text is measured through the status panel's own shortened text.
            if (window.endsWith(QLatin1String("long status")))
                p.app.window()->statusPanel(QStringLiteral("Status"))
                    ->setText(QStringLiteral("Port /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 "
                                             "cannot be opened: the device is in use by another program"));
            misfits = misfitsOf(p.app.window());
        } else if (window == QLatin1String("frmSplash1")) {
            StartedProgram p;
            misfits = misfitsOf(p.app.splash());
        } else if (window == QLatin1String("frmCommandEdit")) {
            StartedProgram p;
            misfits = misfitsOfModal(p, "mnuCmdEdit");
        } else if (window == QLatin1String("frmProperties")) {
            StartedProgram p;
            misfits = misfitsOfModal(p, "mnuProperties");
        } else if (window == QLatin1String("frmHexWarning")) {
            frmHexWarning w;
            misfits = misfitsOf(&w);
        } else {
            frmCancelSend w;
            const QString path = window.endsWith(QLatin1String("short path"))
                ? QStringLiteral("/home/operator/startup.txt")
                : QStringLiteral("/home/operator/Documents/Test benches/Line 4 (rebuilt 2024)/power supply "
                                 "calibration/startup-sequence-for-the-second-rack-with-all-channels.txt");
            // The send and its progress are set first, so the labels hold their real texts when
            // measured.
            w.startSend(path, 123456789);
            w.setProgress(98765432, 123456789, 11520);
            // This window is walked as it stands, without misfitsOf showing it first.
            misfits = Walk(&w).misfits();
            // A path is shortened in the middle only when it does not fit.
            const QString shown = w.findChild<QLabel *>(QStringLiteral("Label1"))->text();
            // The short path has 26 characters, under the 40 used here, so it must appear whole.
            if (path.size() < 40) {
                QCOMPARE(shown, QStringLiteral("Transmitting Text File - ") + path);
            } else {
                // The long path must keep both its start and its end.
                QVERIFY2(shown.startsWith(QLatin1String("Transmitting Text File - /home/operator/")), qPrintable(shown));
                QVERIFY2(shown.endsWith(QLatin1String("all-channels.txt")), qPrintable(shown));
            }
        }
        // Each misfit is reported on its own line.
        QVERIFY2(misfits.isEmpty(), qPrintable(misfits.join(QLatin1Char('\n'))));
    }
};

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(TestTextFit)
#include "tst_textfit.moc"
