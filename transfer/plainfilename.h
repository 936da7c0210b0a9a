#pragma once

#include <QByteArrayView>
#include <QString>

// A file name sent by the far end is data, never a path: it is reduced to a
// plain name for a file directly inside the download folder.
//
// - the name ends at its first NUL byte and is read as UTF-8 (bytes that are
//   not UTF-8 become '_');
// - only the last part of a path counts ('/' and '\' both separate parts);
//   empty parts, "." and ".." are never a name;
// - control and format characters (line breaks, escapes, the marks that
//   reverse the direction of text) become '_';
// - spaces at either end are dropped, and a leading '.' becomes '_' so that
//   no hidden file (a shell's start-up file, say) appears unseen;
// - at most maxNameBytes bytes of UTF-8, the extension kept where it fits;
// - what is left empty becomes "unnamed".
QString plainFileName(QByteArrayView farName);

constexpr int maxNameBytes = 255;

// The n-th name for keeping both files: "report.txt" gives "report (1).txt",
// "report (2).txt", ...; a name without an extension gets " (n)" at its end.
// The result stays within maxNameBytes.
QString keepBothName(const QString &name, int n);
