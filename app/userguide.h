#pragma once

#include <QString>
#include <QStringList>

// Where Help > User Guide finds the guide. The package installs it under
// share/doc/velmora beside the program's bin folder; a program run from its
// build tree reads docs/guide.md of the source tree it was built from.

// The guides to try, in order: the installed one first, so that an installed
// program reads the guide of its own release even while the tree it was built
// from is still on disk; then the source tree's (sourceFolder may be empty).
QStringList userGuidePlaces(const QString &programFolder, const QString &sourceFolder);

// The places for this program: its own folder and the source tree it was
// built from.
QStringList userGuidePlaces();

// The first place that holds a readable file; empty when none does.
QString findUserGuide(const QStringList &places);

// What to say when no place holds the guide.
QString userGuideMissingText(const QStringList &places);

// The name a heading is linked by, as the guide's contents list writes it:
// lower case, punctuation dropped, spaces as hyphens ("Logs and records" gives
// "logs-and-records").
QString headingAnchor(const QString &heading);
