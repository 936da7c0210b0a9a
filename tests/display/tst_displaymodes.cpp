/*
 * Tests the switch between ASCII and HEX display for both panes. The Display fixture joins two
 * PaneText panes, a PaneRenderer and a DisplayModeSwitch, together with a fake HEX warning and a
 * counter of left-pane focus calls. Table rows convert the panes to tokens and back, and check how
 * often the warning shows. Other cases cover a ticked "don't show again", a block rendered while
 * the warning is up, and a 70000-byte pane making the round trip.
 */
#include "display/displaymodeswitch.h"
#include "display/hexwarningpresenter.h"
#include "display/panerenderer.h"
#include "display/panetext.h"

#include <QtTest>
#include <functional>

namespace {

// Reports ticked as the "don't show again" state and counts each showAndWait. It runs whileShown
// inside showAndWait, so a test can act while the warning is still up.
struct FakeWarning : HexWarningPresenter {
    bool dontShowAgain() override { return ticked; }
    void showAndWait() override
    {
        ++shown;
        if (whileShown)
            whileShown();
    }
    bool ticked = false;
    int shown = 0;
    std::function<void()> whileShown;
};

// The panes and the selector; select() moves the selector first, as a click
// does, then runs the switch.
struct Display {
    PaneText left, right;
    TerminalOptions options;
    PaneRenderer renderer{left, right, options};
    DisplayModeSwitch modes{renderer};
    FakeWarning warning;
    // Each select() is expected to call the focus callback once, so toHexAndBack reaches 1 after
    // its first select and 4 after all four.
    int focused = 0;
    Display()
    {
        modes.setHexWarning(&warning);
        modes.setFocusLeftPane([this] { ++focused; });
    }
    void select(bool toHex)
    {
        options.hexSelected = toHex;
        toHex ? modes.switchToHex() : modes.switchToAscii();
    }
};

// Cycles through a to z, so letters(66) wraps after 'z' and ends with "abcdefghijklmn".
QByteArray letters(int n)
{
    QByteArray t;
    for (int i = 0; i < n; ++i)
        t.append(char('a' + i % 26));
    return t;
}

} // namespace

class TestDisplayModes : public QObject
{
    Q_OBJECT
private slots:
    void toHexAndBack_data()
    {
        QTest::addColumn<QByteArray>("left");
        QTest::addColumn<QByteArray>("right");
        QTest::addColumn<QByteArray>("leftHex");
        QTest::addColumn<QByteArray>("rightHex");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QByteArray>("rightBack");
        QTest::newRow("both empty") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << false
                                    << QByteArray();
        QTest::newRow("AB CR LF, right empty") << QByteArray("AB\r\n") << QByteArray()
                                               << QByteArray("<41><42><0D><0A>") << QByteArray() << true
                                               << QByteArray();
        // The 66 letters become 264 token characters, and 264 / 44 gives 6 pairs, which are added
        // to the right pane as "<0D><0A>" tokens and come back as CR LF.
        QTest::newRow("66 characters against OK")
            << letters(66) << QByteArray("OK") << toHexOf(letters(66))
            << QByteArray("<4F><4B>") + QByteArray("<0D><0A>").repeated(6) << true
            << QByteArray("OK") + QByteArray("\r\n").repeated(6);
        QTest::newRow("2 characters: no warning") << QByteArray("ab") << QByteArray() << QByteArray("<61><62>")
                                                  << QByteArray() << false << QByteArray();
        // A 2-character left pane passes without the warning and a 3-character one raises it, so
        // the limit lies between the two.
        QTest::newRow("3 characters: warning") << QByteArray("abc") << QByteArray() << QByteArray("<61><62><63>")
                                               << QByteArray() << true << QByteArray();
        // The right pane's three bytes raise no warning, and its backspace comes back from tokens
        // unchanged.
        QTest::newRow("right pane backspace kept") << QByteArray() << QByteArray("x\by") << QByteArray()
                                                   << QByteArray("<78><08><79>") << false << QByteArray("x\by");
    }
    void toHexAndBack()
    {
        QFETCH(QByteArray, left);
        QFETCH(QByteArray, right);
        QFETCH(QByteArray, leftHex);
        QFETCH(QByteArray, rightHex);
        QFETCH(bool, warns);
        QFETCH(QByteArray, rightBack);
        Display d;
        d.left.setText(left);
        d.right.setText(right);

        d.select(true);
        QVERIFY(d.modes.hexDisplay());
        QCOMPARE(d.left.text(), leftHex);
        QCOMPARE(d.right.text(), rightHex);
        QCOMPARE(d.warning.shown, warns ? 1 : 0);
        QCOMPARE(d.focused, 1);

        // Choosing HEX again converts nothing; the warning comes again.
        d.select(true);
        QCOMPARE(d.left.text(), leftHex);
        QCOMPARE(d.right.text(), rightHex);
        QCOMPARE(d.warning.shown, warns ? 2 : 0);

        d.select(false);
        QVERIFY(!d.modes.hexDisplay());
        QCOMPARE(d.left.text(), left);
        QCOMPARE(d.right.text(), rightBack);

        // Choosing ASCII again leaves both panes as they are. It still focuses the left pane,
        // bringing the count to 4.
        d.select(false);
        QCOMPARE(d.left.text(), left);
        QCOMPARE(d.right.text(), rightBack);
        QCOMPARE(d.focused, 4);
    }

    void tickedWarningStaysAway()
    {
        Display d;
        d.left.setText("long enough text");
        // With the box ticked, showAndWait is never reached, even for a 16-character pane.
        d.warning.ticked = true;
        d.select(true);
        QCOMPARE(d.warning.shown, 0);
    }

    // Blocks received while the warning is up are shown in the mode the
    // selector shows.
    void receivedDuringWarningShowsAsHex()
    {
        Display d;
        d.left.setText("ATZ\r\n");
        // "ATZ\r\n" is 20 token characters, and 20 / 44 rounds to 0 pairs, so the right pane holds
        // only the tokens received during the warning.
        d.warning.whileShown = [&] { d.renderer.renderReceived("OK"); };
        d.select(true);
        QCOMPARE(d.right.text(), QByteArray("<4F><4B>"));
    }

    // Long panes convert whole, both ways.
    void longPaneRoundTrips()
    {
        QByteArray pane;
        // Mixing i / 256 into the value changes the byte pattern over the pane. Each byte becomes
        // a 4-character token, giving 70000 × 4 = 280000.
        for (int i = 0; i < 70000; ++i)
            pane.append(char((i * 7 + i / 256) % 256));
        Display d;
        d.left.setText(pane);
        d.select(true);
        QCOMPARE(d.left.length(), 280000);
        // The first 8 token characters stand for the pane's first two bytes.
        QCOMPARE(d.left.text().first(8), toHexOf(pane.first(2)));
        // 280000 / 44 rounds to 6364 pairs for the right pane, in tokens.
        QCOMPARE(d.right.text(), QByteArray("<0D><0A>").repeated(6364));
        d.select(false);
        QCOMPARE(d.left.text(), pane);
        QCOMPARE(d.right.text(), QByteArray("\r\n").repeated(6364));
    }

private:
    // Builds the expected tokens on its own rather than through the code under test. Digits are
    // upper case and zero-padded, so byte 10 gives "<0A>".
    static QByteArray toHexOf(const QByteArray &text)
    {
        QByteArray out;
        for (const char c : text)
            out += QByteArray("<") + QByteArray::number(uchar(c), 16).toUpper().rightJustified(2, '0') + ">";
        return out;
    }
};

QTEST_GUILESS_MAIN(TestDisplayModes)
#include "tst_displaymodes.moc"
