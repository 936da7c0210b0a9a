// The wait box the program shows while a remote port answers: its text,
// and Cancel by button, Escape and the close box.
#include "app/ui/qtwaitbox.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <QtTest>

// Tests QtWaitBox, which shows a dialog with a text while a port answers. showWait shows it over
// the window given to setParentWindow, application-modal, and a second call only changes the label
// of the same dialog, which hideWait hides. Each of three rows of cancels closes the dialog
// another way and checks that the box records a cancel, which the next showWait clears.
class TestWaitBox : public QObject
{
    Q_OBJECT
private slots:
    void showsTextOverTheWindow();
    void cancels_data();
    void cancels();
};

void TestWaitBox::showsTextOverTheWindow()
{
    QWidget window;
    window.show();
    QtWaitBox box;
    box.setParentWindow(&window);
    box.showWait(QStringLiteral("Connecting to rfc2217://lab:2217..."));
    QDialog *d = box.dialog();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->objectName(), QStringLiteral("frmWait"));
    QCOMPARE(d->windowTitle(), QStringLiteral("Velmora II"));
    QCOMPARE(d->parentWidget(), &window);
    QCOMPARE(d->windowModality(), Qt::ApplicationModal);
    QCOMPARE(d->findChild<QLabel *>("lblWait")->text(), QStringLiteral("Connecting to rfc2217://lab:2217..."));
    QVERIFY(!box.cancelRequested());

    // The dialog d from the first showing is still the one in use and takes the new text.
    box.showWait(QStringLiteral("Waiting for lab:2217 to confirm the settings 9600,n,8,1..."));
    QCOMPARE(d->findChild<QLabel *>("lblWait")->text(), QStringLiteral("Waiting for lab:2217 to confirm the settings 9600,n,8,1..."));
    box.hideWait();
    QVERIFY(!d->isVisible());
}

void TestWaitBox::cancels_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel button") << "button";
    QTest::newRow("Escape") << "escape";
    QTest::newRow("close box") << "close";
}

void TestWaitBox::cancels()
{
    QFETCH(QString, how);
    QtWaitBox box;
    box.showWait(QStringLiteral("Connecting..."));
    QDialog *d = box.dialog();
    // Input is sent only once the dialog is exposed, so the click or key reaches it.
    QVERIFY(QTest::qWaitForWindowExposed(d));
    if (how == QLatin1String("button"))
        QTest::mouseClick(d->findChild<QPushButton *>("cmdCancel"), Qt::LeftButton);
    else if (how == QLatin1String("escape"))
        QTest::keyClick(d, Qt::Key_Escape);
    else
        d->close();
    // Every route, the close box included, must set the flag, not only the Cancel button.
    QVERIFY(box.cancelRequested());
    QVERIFY(!d->isVisible());
    box.hideWait();
    // A new showing starts afresh.
    box.showWait(QStringLiteral("Connecting again..."));
    QVERIFY(!box.cancelRequested());
}

QTEST_MAIN(TestWaitBox)
#include "tst_waitbox.moc"
