/*
 * Finds the user guide on disk and names its headings for links. userGuidePlaces() passes the
 * program's folder and the built-in source folder to the two-argument form. findUserGuide and
 * userGuideMissingText both work on that list, and headingAnchor serves the guide window.
 */
#include "app/userguide.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList userGuidePlaces(const QString &programFolder, const QString &sourceFolder)
{
    QStringList places;
    // An empty folder adds no place. With both empty the list is empty, so findUserGuide returns
    // empty text and the message lists no places.
    if (!programFolder.isEmpty())
        places << QDir::cleanPath(programFolder + QStringLiteral("/../share/doc/velmora/guide.md"));
    if (!sourceFolder.isEmpty())
        places << QDir::cleanPath(sourceFolder + QStringLiteral("/docs/guide.md"));
    return places;
}

QStringList userGuidePlaces()
{
#ifdef VELMORA_SOURCE_DIR
    const QString source = QStringLiteral(VELMORA_SOURCE_DIR);
#else
    // Without the build-time folder, only the installed place is tried.
    const QString source;
#endif
    return userGuidePlaces(QCoreApplication::applicationDirPath(), source);
}

QString findUserGuide(const QStringList &places)
{
    for (const QString &place : places) {
        const QFileInfo info(place);
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return QString();
}

QString userGuideMissingText(const QStringList &places)
{
    QString text = QStringLiteral("The user guide could not be found. It was looked for in:");
    for (const QString &place : places)
        text += QLatin1Char('\n') + QDir::toNativeSeparators(place);
    text += QStringLiteral("\nThe package installs it in share/doc/velmora; reinstalling the package brings it back.");
    return text;
}

QString headingAnchor(const QString &heading)
{
    QString anchor;
    // Other characters are dropped, so "Logs & records" gives "logs", "-", "-", "records":
    // "logs--records".
    for (const QChar c : heading.trimmed().toLower()) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_'))
            anchor += c;
        else if (c == QLatin1Char(' '))
            anchor += QLatin1Char('-');
    }
    return anchor;
}
