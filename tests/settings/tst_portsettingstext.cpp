/*
 * Tests the pure text helpers behind the properties dialog, with no port or widget involved. parse
 * maps a settings text such as "9600,n,8,1" to indexes into the fixed speed, parity, data-bit and
 * stop-bit lists, build joins chosen entries back into a settings text, and leadingNumber reads
 * the number at the start of a text. The data rows separate texts whose single fields are
 * unlisted, which select nothing in that field only, from texts of the wrong form, which select
 * nothing at all.
 */
#include "settings/numbertext.h"
#include "settings/portsettingstext.h"

#include <QTest>

class tst_PortSettingsText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void build();
    void lists();
    void leadingNumber_data();
    void leadingNumber();
};

void tst_PortSettingsText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("speed");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");

    QTest::newRow("9600,n,8,1") << "9600,n,8,1" << "9600" << "None" << "8" << "1";
    QTest::newRow("19200,e,7,1.5") << "19200,e,7,1.5" << "19200" << "Even" << "7" << "1.5";
    QTest::newRow("115200,o,8,2") << "115200,o,8,2" << "115200" << "Odd" << "8" << "2";
    QTest::newRow("9600,n,8,1.5") << "9600,n,8,1.5" << "9600" << "None" << "8" << "1.5";
    QTest::newRow("110,m,5,2") << "110,m,5,2" << "110" << "Mark" << "5" << "2";
    QTest::newRow("256000,s,4,1") << "256000,s,4,1" << "256000" << "Space" << "4" << "1";
    // Values the lists do not hold select nothing in their own box only.
    QTest::newRow("speed not listed") << "9601,e,7,1" << "" << "Even" << "7" << "1";
    // Parity letters are matched in lower case only, so "N" selects no parity while the other
    // fields still parse.
    QTest::newRow("upper-case parity") << "9600,N,8,1" << "9600" << "" << "8" << "1";
    QTest::newRow("unknown parity") << "9600,x,8,1" << "9600" << "" << "8" << "1";
    QTest::newRow("data bits 9") << "9600,n,9,1" << "9600" << "None" << "" << "1";
    QTest::newRow("stop bits 3") << "9600,n,8,3" << "9600" << "None" << "8" << "";
    // Texts of another form select nothing at all.
    QTest::newRow("empty") << "" << "" << "" << "" << "";
    QTest::newRow("one character") << "9" << "" << "" << "" << "";
    QTest::newRow("three fields") << "9600,n,8" << "" << "" << "" << "";
    QTest::newRow("semicolons") << "9600;n;8;1" << "" << "" << "" << "";
    // A blank after a comma breaks the form, so nothing is selected.
    QTest::newRow("blanks") << "9600, n, 8, 1" << "" << "" << "" << "";
    QTest::newRow("only commas") << ",,," << "" << "" << "" << "";
    // A dot is accepted in the stop-bits field, as in 1.5, but a lone dot in the data-bits field
    // makes the whole text fail.
    QTest::newRow("dot in data bits") << "9600,n,.,1" << "" << "" << "" << "";
    // A parity field of two letters breaks the form as well.
    QTest::newRow("two-digit parity") << "9600,no,8,1" << "" << "" << "" << "";
    QTest::newRow("trailing comma") << "9600,n,8,1," << "" << "" << "" << "";
}

void tst_PortSettingsText::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, speed);
    QFETCH(QString, parity);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);

    // Each field of the selection holds an index into its list, or -1 when nothing is selected.
    const PortSettingsText::Selection s = PortSettingsText::parse(text);
    // Maps -1 to an empty text; any other index outside the list becomes "<bad index>", so it
    // fails the comparison instead of indexing out of range.
    auto entry = [](const QStringList &list, int i) {
        if (i == -1)
            return QString();
        return i >= 0 && i < list.size() ? list[i] : QStringLiteral("<bad index>");
    };
    QCOMPARE(entry(PortSettingsText::speeds(), s.speed), speed);
    QCOMPARE(entry(PortSettingsText::parities(), s.parity), parity);
    QCOMPARE(entry(PortSettingsText::dataBits(), s.dataBits), dataBits);
    QCOMPARE(entry(PortSettingsText::stopBits(), s.stopBits), stopBits);
}

void tst_PortSettingsText::build()
{
    // build trims the speed and keeps only the upper-case initial of the parity name, so "None"
    // becomes N.
    QCOMPARE(PortSettingsText::build(" 9600 ", "None", "8", "1"), QStringLiteral("9600,N,8,1"));
    QCOMPARE(PortSettingsText::build("19200", "Even", "7", "1.5"), QStringLiteral("19200,E,7,1.5"));
    // Empty entries still give four comma-separated fields.
    QCOMPARE(PortSettingsText::build("", "", "", ""), QStringLiteral(",,,"));
}

void tst_PortSettingsText::lists()
{
    QCOMPARE(PortSettingsText::ports().size(), 16);
    QCOMPARE(PortSettingsText::ports().first(), QStringLiteral("Com1"));
    QCOMPARE(PortSettingsText::ports().last(), QStringLiteral("Com16"));
    QCOMPARE(PortSettingsText::speeds(),
             QStringList({"110", "300", "600", "1200", "2400", "4800", "9600", "14400", "19200", "28800", "38400",
                          "56000", "57600", "115200", "128000", "256000"}));
    QCOMPARE(PortSettingsText::dataBits(), QStringList({"4", "5", "6", "7", "8"}));
    // Parity indexes count in this order, so Even is 0 and Odd is 1.
    QCOMPARE(PortSettingsText::parities(), QStringList({"Even", "Odd", "None", "Mark", "Space"}));
    QCOMPARE(PortSettingsText::stopBits(), QStringList({"1", "1.5", "2"}));
}

void tst_PortSettingsText::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("number");
    QTest::newRow("plain") << "42" << 42.0;
    QTest::newRow("leading blanks") << "   7" << 7.0;
    QTest::newRow("trailing text") << "12abc" << 12.0;
    QTest::newRow("fraction") << "2.5" << 2.5;
    QTest::newRow("negative") << "-3" << -3.0;
    // A number may start with its point: ".5x" reads as 0.5.
    QTest::newRow("leading point") << ".5x" << 0.5;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    // An exponent letter with no digits after it is ignored, so "5e" reads as 5.
    QTest::newRow("bare exponent letter") << "5e" << 5.0;
    // A text without a leading number reads as 0, and so do a lone sign or point.
    QTest::newRow("not a number") << "abc" << 0.0;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("point only") << "." << 0.0;
}

void tst_PortSettingsText::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, number);
    QCOMPARE(NumberText::leadingNumber(text), number);
}

QTEST_GUILESS_MAIN(tst_PortSettingsText)
#include "tst_portsettingstext.moc"
