/*
 * Declares the program's own command-line options on a QCommandLineParser and reads them back into
 * StartOptions, making file paths absolute against the current directory at the time of reading.
 * Scans of the raw argument list, without a parser, tell whether the run asks for help or version
 * text, a replay or a script, so that the caller can choose a mode that needs no display. Two free
 * functions find the per-user data folder and make it the current directory.
 */
#include "app/startoptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

namespace {

// addTo, from and asksFor share these names, so the parser and the raw scans use one spelling.
const QString dataFolderOption = QStringLiteral("data-folder");
const QString recordOption = QStringLiteral("record");
const QString replayOption = QStringLiteral("replay");
const QString ptyOption = QStringLiteral("pty");
const QString scriptOption = QStringLiteral("script");
const QString portOption = QStringLiteral("port");
const QString deviceOption = QStringLiteral("device");
const QString settingsOption = QStringLiteral("settings");
const QString junitOption = QStringLiteral("junit");
const QString timeoutOption = QStringLiteral("timeout");

// Only the long form matches, "--script" alone or "--script=file". A value given as the next
// argument is not looked at. A name that comes after "--", as in "prog -- --script", does not
// count.
bool asksFor(const QStringList &arguments, const QString &option)
{
    const QString name = QStringLiteral("--") + option;
    // The program's own name comes first; "--" ends the options.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == name || arguments[i].startsWith(name + QLatin1Char('=')))
            return true;
    }
    return false;
}

} // namespace

// Options given a third argument take a value, named by it in the help text; the others are flags.
void StartOptions::addTo(QCommandLineParser &parser)
{
    parser.setApplicationDescription(
        QStringLiteral("Serial-port terminal for equipment on an RS-232 line.\n"
                       "Started without options, it reads and saves its command file transmit.dat in the "
                       "current directory."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(QCommandLineOption(
        dataFolderOption,
        QStringLiteral("Work in the per-user data folder, velmora in $XDG_DATA_HOME (by default "
                       "~/.local/share/velmora), created if missing: the command file transmit.dat is read and "
                       "saved there. The desktop menu entry starts the program this way.")));
    parser.addOption(QCommandLineOption(
        recordOption,
        QStringLiteral("Record the session to <file> from the start (JSON Lines, added to the end of an existing "
                       "file), as File > Record Session... does."),
        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(
        replayOption,
        QStringLiteral("Play the device of the recorded session <record> (a session record, JSON Lines) on a "
                       "pseudo-terminal, without a window: when the bytes the program sent arrive, the device's "
                       "answer follows at its recorded time. Needs --pty; runs until stopped (Ctrl+C)."),
        QStringLiteral("record")));
    parser.addOption(QCommandLineOption(
        ptyOption,
        QStringLiteral("With --replay: put a link to the pseudo-terminal at <link>, and print its path. Open the "
                       "link as the serial device."),
        QStringLiteral("link")));
    parser.addOption(QCommandLineOption(
        scriptOption,
        QStringLiteral("Run the Lua script <file> without a window, and end: what is received goes to standard "
                       "output, notes and errors to standard error. Exit status 0 when the script passes, 1 when it "
                       "fails or times out, 2 on an error in the script or with the port."),
        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(
        portOption,
        QStringLiteral("With --script: open port number <n>, as the settings map it to a device, before the "
                       "script starts."),
        QStringLiteral("n")));
    parser.addOption(QCommandLineOption(
        deviceOption,
        QStringLiteral("With --script: open the serial device <path> (or an rfc2217:// or socket:// address) before "
                       "the script starts."),
        QStringLiteral("path")));
    parser.addOption(QCommandLineOption(
        settingsOption,
        QStringLiteral("With --script: the port settings, such as \"9600,n,8,1\"."), QStringLiteral("settings")));
    parser.addOption(QCommandLineOption(
        junitOption,
        QStringLiteral("With --script: write a JUnit XML report to <file>, one test case for each test() block "
                       "of the script, or one for the whole script."),
        QStringLiteral("file")));
    parser.addOption(QCommandLineOption(
        timeoutOption,
        QStringLiteral("With --script: stop the script after <seconds>, which counts as failed."),
        QStringLiteral("seconds")));
}

StartOptions StartOptions::from(const QCommandLineParser &parser)
{
    // An unset option leaves its field empty or false.
    StartOptions options;
    options.dataFolder = parser.isSet(dataFolderOption);
    if (parser.isSet(recordOption))
        options.record = QFileInfo(parser.value(recordOption)).absoluteFilePath();
    if (parser.isSet(replayOption))
        options.replay = QFileInfo(parser.value(replayOption)).absoluteFilePath();
    if (parser.isSet(ptyOption))
        options.pty = QFileInfo(parser.value(ptyOption)).absoluteFilePath();
    if (parser.isSet(scriptOption))
        options.script = QFileInfo(parser.value(scriptOption)).absoluteFilePath();
    if (parser.isSet(portOption))
        options.port = parser.value(portOption);
    if (parser.isSet(deviceOption))
        options.device = parser.value(deviceOption);
    if (parser.isSet(settingsOption))
        options.settings = parser.value(settingsOption);
    if (parser.isSet(junitOption))
        options.junit = QFileInfo(parser.value(junitOption)).absoluteFilePath();
    if (parser.isSet(timeoutOption))
        options.timeout = parser.value(timeoutOption);
    return options;
}

bool StartOptions::asksForText(const QStringList &arguments)
{
    // Arguments are matched whole, so "-hx" or "--help=1" does not count.
    static const QStringList textOptions{QStringLiteral("-h"), QStringLiteral("--help"), QStringLiteral("--help-all"),
                                         QStringLiteral("-v"), QStringLiteral("--version")};
    // The program's own name comes first; "--" ends the options.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (textOptions.contains(arguments[i]))
            return true;
    }
    return false;
}

bool StartOptions::asksForScript(const QStringList &arguments)
{
    return asksFor(arguments, scriptOption);
}

bool StartOptions::asksForReplay(const QStringList &arguments)
{
    // This is the same test as asksFor, written out for --replay.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == QLatin1String("--replay") || arguments[i].startsWith(QLatin1String("--replay=")))
            return true;
    }
    return false;
}

QString dataFolderPath(const QString &xdgDataHome, const QString &home)
{
    // A relative or empty $XDG_DATA_HOME falls back to the home directory: "data" with home
    // "/home/u" gives /home/u/.local/share/velmora. cleanPath removes a doubled slash, so "/x/"
    // gives /x/velmora.
    const QString base = QDir::isAbsolutePath(xdgDataHome) ? xdgDataHome : home + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/velmora"));
}

Result enterFolder(const QString &path)
{
    // QFile::encodeName gives the path in the local 8-bit encoding of file names.
    const std::filesystem::path folder(QFile::encodeName(path).toStdString());
    std::error_code error;
    // Both filesystem calls report through error instead of throwing; create_directories gives no
    // error when the folder already exists.
    std::filesystem::create_directories(folder, error);
    // The folder is entered only if it could be created. The message reports the first failure.
    if (!error)
        std::filesystem::current_path(folder, error);
    if (!error)
        return Result::success();
    // The current directory named in the message is the one left in place by the failed step.
    return Result::failure(QStringLiteral("The data folder %1 cannot be used: %2. The command file is read and "
                                          "saved in %3 instead.")
                               .arg(path, QString::fromLocal8Bit(error.message()), QDir::currentPath()));
}
