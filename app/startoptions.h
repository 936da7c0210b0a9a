#pragma once

#include "base/result.h"

#include <QString>

class QCommandLineParser;

// The program's command-line options. Qt's own (-platform, -style, ...) are
// taken out by the application object before these are read. Started without
// options, the program works in the directory it was started from.
struct StartOptions
{
    // --data-folder: work in the per-user data folder, so that the command
    // file has one home whatever directory a launcher starts the program in.
    bool dataFolder = false;

    // --record FILE: record the session to FILE from the start; the path is
    // made absolute against the directory the program was started in.
    QString record;

    // --replay RECORD --pty LINK: play the device of a recorded session on
    // a pseudo-terminal whose link goes at LINK, without a window. Both
    // paths are made absolute against the directory the program was started
    // in.
    QString replay;
    QString pty;

    // --script FILE: run a script without a window and end with its outcome.
    // The script, --junit and --record paths are made absolute; --port,
    // --device, --settings and --timeout are kept as given, for the
    // unattended mode to check.
    QString script;
    QString port;
    QString device;
    QString settings;
    QString junit;
    QString timeout;

    // Adds --help, --version and the options above to parser.
    static void addTo(QCommandLineParser &parser);
    static StartOptions from(const QCommandLineParser &parser);

    // Whether the arguments ask for --help or --version, which answer on the
    // terminal and need no display.
    static bool asksForText(const QStringList &arguments);

    // Whether the arguments ask for --replay, which runs without a display.
    static bool asksForReplay(const QStringList &arguments);

    // Whether the arguments ask for --script, which runs without a display.
    static bool asksForScript(const QStringList &arguments);
};

// The per-user data folder: "velmora" in $XDG_DATA_HOME, or in
// ~/.local/share when that is unset or not an absolute path.
QString dataFolderPath(const QString &xdgDataHome, const QString &home);

// Creates the folder with its parents when missing and makes it the current
// directory.
Result enterFolder(const QString &path);
