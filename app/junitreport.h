#pragma once

#include "commands/scriptinterfaces.h"

#include <QByteArray>
#include <QList>
#include <QString>

// How an unattended script run ended, for its report.
struct ScriptRun
{
    QString name;                 // the script's file name
    ScriptOutcome outcome;
    bool timedOut = false;        // stopped at its time limit
    QList<ScriptTestCase> tests;  // its test() blocks
    qint64 durationNs = 0;
    QString timeoutMessage;
};

// A JUnit XML report of the run: one test case for each test() block, or
// one for the whole script when it has none. An end of the whole script that
// no block accounts for (an error or the time limit outside the blocks) is a
// test case of its own, named after the script.
QByteArray junitReport(const ScriptRun &run);
