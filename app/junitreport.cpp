/*
 * Builds a JUnit XML document from a finished script run. Each test() block becomes a case with
 * its own time; the whole script's end is added as one more case, named after the script, when
 * there are no blocks, when the time limit stopped it, or when it ended in a failure or error that
 * no block of the same kind accounts for. The failure and error totals are counted from these
 * cases and written on both the testsuites and the testsuite element, with the script's full
 * duration as their time.
 */
#include "app/junitreport.h"

#include <QFileInfo>
#include <QXmlStreamWriter>

namespace {

// One testcase element as it will be written: outcome kind, message, source place and duration in
// seconds.
struct Case
{
    QString name;
    ScriptOutcome::Kind kind = ScriptOutcome::Kind::Passed;
    QString message;
    ScriptPlace place;
    double seconds = 0;
};

// Three decimals: 1.5 s becomes "1.500".
QString seconds(double s)
{
    return QString::number(s, 'f', 3);
}

} // namespace

QByteArray junitReport(const ScriptRun &run)
{
    QList<Case> cases;
    bool accounted = false;
    for (const ScriptTestCase &t : run.tests) {
        // Nanoseconds to seconds: a block running from 1000000000 to 3500000000 ns lasts 2.5 s.
        cases.append({t.name, t.kind, t.message, t.place, double(t.endNs - t.startNs) / 1e9});
        // A block that failed or hit an error is the script's end itself.
        if (t.kind == run.outcome.kind && t.kind != ScriptOutcome::Kind::Passed)
            accounted = true;
    }
    // The time limit counts as a failure of the whole script.
    const ScriptOutcome::Kind kind = run.timedOut ? ScriptOutcome::Kind::Failed : run.outcome.kind;
    const QString message = run.timedOut ? run.timeoutMessage : run.outcome.message;
    // Example: two passed blocks and a script that failed outside them give three cases, the third
    // named after the script; with the limit hit, the script case is always added, as Failed with
    // the timeout message.
    if (cases.isEmpty() || run.timedOut || (kind != ScriptOutcome::Kind::Passed && !accounted))
        cases.append({run.name, kind, message, run.outcome.place, double(run.durationNs) / 1e9});

    int failures = 0;
    int errors = 0;
    // Kinds other than Passed and Failed, such as Error or Stopped, count as errors.
    for (const Case &c : cases) {
        if (c.kind == ScriptOutcome::Kind::Failed)
            ++failures;
        else if (c.kind != ScriptOutcome::Kind::Passed)
            ++errors;
    }

    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("time"), seconds(double(run.durationNs) / 1e9));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), run.name);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(cases.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("skipped"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("time"), seconds(double(run.durationNs) / 1e9));
    // completeBaseName drops only the last suffix: "boot.test.js" gives the classname "boot.test".
    const QString className = QFileInfo(run.name).completeBaseName();
    for (const Case &c : cases) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("name"), c.name);
        xml.writeAttribute(QStringLiteral("classname"), className);
        xml.writeAttribute(QStringLiteral("time"), seconds(c.seconds));
        // Passed cases stay empty; any other gets a failure or error child whose type is "fail" or
        // "error".
        if (c.kind != ScriptOutcome::Kind::Passed) {
            const bool failure = c.kind == ScriptOutcome::Kind::Failed;
            xml.writeStartElement(failure ? QStringLiteral("failure") : QStringLiteral("error"));
            xml.writeAttribute(QStringLiteral("message"), c.message);
            xml.writeAttribute(QStringLiteral("type"), failure ? QStringLiteral("fail") : QStringLiteral("error"));
            // The text names file and line, as "boot.js:12", only when the place has a line above
            // 0.
            if (c.place.line > 0)
                xml.writeCharacters(QStringLiteral("%1:%2").arg(QFileInfo(c.place.file).fileName()).arg(c.place.line));
            xml.writeEndElement();
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}
