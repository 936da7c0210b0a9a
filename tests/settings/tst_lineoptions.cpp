/*
 * Tests LineOptions, which asks the user for line values through a prompts object and applies them
 * to a port: three numeric entries, the parity replacement character, the DTR, break and
 * null-discard marks, and queries of the CD, CTS and DSR lines. ScriptedPrompts plays back queued
 * answers and records every question and message, and FakePort can be told which named operation
 * fails and with what text. Checks read both the port's state and the recorded prompts, so they
 * fix the value that lands as well as what the user was told.
 */
#include "fakeport.h"
#include "scriptedprompts.h"
#include "settings/lineoptions.h"

#include <QTest>

class tst_LineOptions : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void numberEntry_data();
    void numberEntry();
    void parityReplace_data();
    void parityReplace();
    void dtr();
    void breakAndNullDiscard_data();
    void breakAndNullDiscard();
    void query_data();
    void query();

private:
    std::unique_ptr<FakePort> m_port;
    std::unique_ptr<ScriptedPrompts> m_prompts;
};

void tst_LineOptions::init()
{
    // Both are made fresh for each test, so the failure map and the answer queue never carry over
    // between rows.
    m_port = std::make_unique<FakePort>();
    m_prompts = std::make_unique<ScriptedPrompts>();
}

using Number = LineOptions::Number;
// Registers the enums with the meta-type system so they can serve as data columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(LineOptions::Number)
Q_DECLARE_METATYPE(LineOptions::Line)

void tst_LineOptions::numberEntry_data()
{
    QTest::addColumn<Number>("which");
    QTest::addColumn<int>("before");
    QTest::addColumn<QString>("answer");     // empty: the box is cancelled
    QTest::addColumn<QString>("failing");    // FakePort operation that fails
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("title");
    // The default text is the current value with a leading blank, so 5 is offered as " 5".
    QTest::addColumn<QString>("defaultText");
    QTest::addColumn<int>("after");
    QTest::addColumn<QString>("message");    // empty: none

    QTest::newRow("InputLen 7") << Number::InputLen << 5 << "7" << "" << "Enter New InputLen:" << "InputLen" << " 5"
                                << 7 << "";
    QTest::newRow("zero default") << Number::InputLen << 0 << "9" << "" << "Enter New InputLen:" << "InputLen"
                                  << " 0" << 9 << "";
    // Halves round to the even neighbour: 2.5 gives 2, while 3.5 gives 4.
    QTest::newRow("2.5 to 2") << Number::RThreshold << 1 << "2.5" << "" << "Enter New RThreshold:" << "RThreshold"
                              << " 1" << 2 << "";
    QTest::newRow("3.5 to 4") << Number::RThreshold << 1 << "3.5" << "" << "Enter New RThreshold:" << "RThreshold"
                              << " 1" << 4 << "";
    // Only the leading number counts, so "  12 bytes" gives 12.
    QTest::newRow("number then text") << Number::SThreshold << 0 << "  12 bytes" << ""
                                      << "Enter New SThreshold Value" << "SThreshold" << " 0" << 12 << "";
    // An answer that does not start with a number is taken as 0 and applied.
    QTest::newRow("not a number gives 0") << Number::InputLen << 5 << "abc" << "" << "Enter New InputLen:"
                                          << "InputLen" << " 5" << 0 << "";
    // An empty answer stands for a cancelled box and leaves the value as it was.
    QTest::newRow("cancel") << Number::InputLen << 5 << "" << "" << "Enter New InputLen:" << "InputLen" << " 5" << 5
                            << "";
    // 70000 lies outside the signed 16-bit range; the value stays at 3 and a range warning is
    // shown.
    QTest::newRow("70000") << Number::SThreshold << 3 << "70000" << "" << "Enter New SThreshold Value"
                           << "SThreshold" << " 3" << 3 << "70000 is out of range (-32768 to 32767)";
    // 32767.5 rounds to the even neighbour 32768, one past the top of the range, so it is rejected
    // and 5 stays.
    QTest::newRow("32767.5 rounds out of range") << Number::InputLen << 5 << "32767.5" << "" << "Enter New InputLen:"
                                                 << "InputLen" << " 5" << 5
                                                 << "32767.5 is out of range (-32768 to 32767)";
    // -4 passes the range check and reaches the port, which refuses it; the port's own text
    // becomes the warning.
    QTest::newRow("refused by the port") << Number::RThreshold << 1 << "-4" << "" << "Enter New RThreshold:"
                                         << "RThreshold" << " 1" << 1 << "Invalid RThreshold value -4: it must be from 0 to 32767.";
    // The "sthreshold" key makes the port's setter fail with "Device busy"; that text is shown and
    // the value stays 0.
    QTest::newRow("port fails") << Number::SThreshold << 0 << "8" << "sthreshold" << "Enter New SThreshold Value"
                                << "SThreshold" << " 0" << 0 << "Device busy";
}

void tst_LineOptions::numberEntry()
{
    QFETCH(Number, which);
    QFETCH(int, before);
    QFETCH(QString, answer);
    QFETCH(QString, failing);
    QFETCH(QString, prompt);
    QFETCH(QString, title);
    QFETCH(QString, defaultText);
    QFETCH(int, after);
    QFETCH(QString, message);

    // Member pointers pick the getter and setter for the Number under test, so one test body
    // covers all three entries.
    int (SerialPort::*get)() const = which == Number::InputLen     ? &SerialPort::inputLen
                                     : which == Number::RThreshold ? &SerialPort::rThreshold
                                                                   : &SerialPort::sThreshold;
    Result (SerialPort::*set)(int) = which == Number::InputLen     ? &SerialPort::setInputLen
                                     : which == Number::RThreshold ? &SerialPort::setRThreshold
                                                                   : &SerialPort::setSThreshold;
    // The starting value goes in through the same setter, before any failure is installed, so
    // seeding itself cannot fail.
    QVERIFY(((*m_port).*set)(before));
    if (!failing.isEmpty())
        m_port->failures.insert(failing, QStringLiteral("Device busy"));
    m_prompts->inputs << answer;

    LineOptions(*m_port, *m_prompts).numberEntry(which);

    // There is always one input question, plus one message when a warning is expected.
    QCOMPARE(m_prompts->asked.size(), message.isEmpty() ? 1 : 2);
    const ScriptedPrompts::Question &q = m_prompts->asked.first();
    QCOMPARE(q.kind, ScriptedPrompts::Question::Input);
    QCOMPARE(q.text, prompt);
    QCOMPARE(q.title, title);
    QCOMPARE(q.defaultText, defaultText);
    QCOMPARE(((*m_port).*get)(), after);
    if (!message.isEmpty()) {
        const ScriptedPrompts::Question &m = m_prompts->asked.last();
        QCOMPARE(m.text, message);
        QCOMPARE(m.icon, Prompts::Icon::Warning);
        // Warnings carry the application title.
        QCOMPARE(m.title, QStringLiteral("Velmora II"));
    }
}

void tst_LineOptions::parityReplace_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("message");

    // Only the first character of the answer is kept.
    QTest::newRow("XYZ") << "XYZ" << "" << "X" << "";
    // A leading blank is kept as the character, not trimmed away.
    QTest::newRow("blank first") << " A" << "" << " " << "";
    // An empty answer sets an empty character, unlike numberEntry, where it keeps the old value.
    QTest::newRow("cancel empties") << "" << "" << "" << "";
    // When the port fails, it keeps "?", the same text the box offers as its default.
    QTest::newRow("port fails") << "Z" << "parityreplace" << "?" << "Device busy";
}

void tst_LineOptions::parityReplace()
{
    QFETCH(QString, answer);
    QFETCH(QString, failing);
    QFETCH(QString, after);
    QFETCH(QString, message);
    if (!failing.isEmpty())
        m_port->failures.insert(failing, QStringLiteral("Device busy"));
    m_prompts->inputs << answer;

    LineOptions(*m_port, *m_prompts).parityReplace();

    // The first recorded question is the input box.
    const ScriptedPrompts::Question &q = m_prompts->asked.first();
    QCOMPARE(q.text, QStringLiteral("Enter Replace Character"));
    QCOMPARE(q.title, QStringLiteral("ParityReplace"));
    QCOMPARE(q.defaultText, QStringLiteral("?"));
    QCOMPARE(m_port->parityReplace(), after);
    const QList<ScriptedPrompts::Question> shown = m_prompts->messages();
    QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty())
        QCOMPARE(shown.first().text, message);
}

void tst_LineOptions::dtr()
{
    LineOptions options(*m_port, *m_prompts);
    // toggleDtr returns the new mark: the first call turns DTR on and the second turns it off.
    QCOMPARE(options.toggleDtr(), true);
    QVERIFY(m_port->dtrEnable());
    QCOMPARE(options.toggleDtr(), false);
    QVERIFY(!m_port->dtrEnable());

    // A refused change is reported and the mark keeps the port's state.
    m_port->failures.insert(QStringLiteral("dtr"), QStringLiteral("Device busy"));
    // The port refuses while DTR is off, so the returned mark is false, matching the port, and the
    // failure text is shown once.
    QCOMPARE(options.toggleDtr(), false);
    QCOMPARE(m_prompts->messages().size(), 1);
    QCOMPARE(m_prompts->messages().first().text, QStringLiteral("Device busy"));
}

void tst_LineOptions::breakAndNullDiscard_data()
{
    // Rows are split between the two items: false tests setBreakFrame and true tests
    // setNullDiscard.
    QTest::addColumn<bool>("nullDiscard");   // false: the break item
    // What the user asks for; fails makes the port refuse it; mark is the value the call must
    // return.
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("mark");

    QTest::newRow("break on") << false << true << false << true;
    QTest::newRow("break off") << false << false << false << false;
    QTest::newRow("break refused") << false << true << true << false;
    QTest::newRow("null discard on") << true << true << false << true;
    QTest::newRow("null discard off") << true << false << false << false;
    QTest::newRow("null discard refused") << true << true << true << false;
}

// The port follows the mark; the mark shown is what the port reports.
void tst_LineOptions::breakAndNullDiscard()
{
    QFETCH(bool, nullDiscard);
    QFETCH(bool, checked);
    QFETCH(bool, fails);
    QFETCH(bool, mark);

    LineOptions options(*m_port, *m_prompts);
    // Start from the opposite state so that each row shows a change.
    QVERIFY(nullDiscard ? m_port->setNullDiscard(!checked) : m_port->setBreak(!checked));
    // The failure is installed after the starting state is set, so only the call under test is
    // refused.
    if (fails)
        m_port->failures.insert(nullDiscard ? "nulldiscard" : "break", QStringLiteral("Device busy"));

    const bool shown = nullDiscard ? options.setNullDiscard(checked) : options.setBreakFrame(checked);
    const bool state = nullDiscard ? m_port->nullDiscard() : m_port->breakState();
    QCOMPARE(shown, mark);
    // The port takes the asked state unless it refuses, in which case it stays at the opposite
    // starting state.
    QCOMPARE(state, fails ? !checked : checked);
    // Each refusal is reported once; a change that goes through is silent.
    QCOMPARE(m_prompts->messages().size(), fails ? 1 : 0);
}

void tst_LineOptions::query_data()
{
    QTest::addColumn<LineOptions::Line>("line");
    QTest::addColumn<bool>("open");
    // An empty optional stands for a line the device cannot report.
    QTest::addColumn<std::optional<bool>>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("warning");

    using L = LineOptions::Line;
    QTest::newRow("CD True") << L::CD << true << std::optional<bool>(true) << "CDHolding = True" << false;
    QTest::newRow("CTS True") << L::CTS << true << std::optional<bool>(true) << "CTSHolding = True" << false;
    QTest::newRow("CTS False") << L::CTS << true << std::optional<bool>(false) << "CTSHolding = False" << false;
    QTest::newRow("DSR False") << L::DSR << true << std::optional<bool>(false) << "DSRHolding = False" << false;
    // An unknown state gives an explanatory text with a warning icon instead of True or False.
    QTest::newRow("DSR unknown") << L::DSR << true << std::optional<bool>()
                                 << "DSRHolding is not known: The device cannot report this line" << true;
    // With the port closed, the text says so even though the line holds true.
    QTest::newRow("CD, port closed") << L::CD << false << std::optional<bool>(true)
                                     << "CDHolding is not known: The port is not open." << true;
}

void tst_LineOptions::query()
{
    QFETCH(LineOptions::Line, line);
    QFETCH(bool, open);
    QFETCH(std::optional<bool>, state);
    QFETCH(QString, text);
    QFETCH(bool, warning);

    // Only the line asked about carries the state; the others say the opposite.
    const std::optional<bool> other = state ? std::optional<bool>(!*state) : std::optional<bool>(true);
    m_port->cd = line == LineOptions::Line::CD ? state : other;
    m_port->cts = line == LineOptions::Line::CTS ? state : other;
    m_port->dsr = line == LineOptions::Line::DSR ? state : other;
    // The port is opened only in rows marked open.
    if (open)
        QVERIFY(m_port->setPortOpen(true));

    LineOptions(*m_port, *m_prompts).query(line);

    QCOMPARE(m_prompts->asked.size(), 1);
    const ScriptedPrompts::Question &q = m_prompts->asked.first();
    QCOMPARE(q.text, text);
    QCOMPARE(q.icon, warning ? Prompts::Icon::Warning : Prompts::Icon::None);
    // Every query offers only an OK button.
    QCOMPARE(q.buttons, Prompts::Buttons::Ok);
    QCOMPARE(q.title, QStringLiteral("Velmora II"));
}

QTEST_GUILESS_MAIN(tst_LineOptions)
#include "tst_lineoptions.moc"
