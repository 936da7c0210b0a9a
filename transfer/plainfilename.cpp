/*
 * Turns a far end's raw file name into one plain name. The name is cut at NUL, decoded as UTF-8
 * and split on either slash; the last meaningful part is kept, unsafe characters are replaced, and
 * the result is fitted to maxNameBytes. keepBothName applies the same byte fitting to a name that
 * carries a numbered mark.
 */
#include "transfer/plainfilename.h"

#include <QStringList>

namespace {

bool unsafe(QChar c)
{
    switch (c.category()) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        // fromUtf8 gives the replacement character for invalid bytes, so those become '_' as well.
        return c == QChar::ReplacementCharacter;
    }
}

// Cuts name to at most maxNameBytes of UTF-8, keeping a short extension.
QString fitName(const QString &name)
{
    if (name.toUtf8().size() <= maxNameBytes)
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    // An extension is kept only after a dot that is not the first character, and only when it is
    // at most 16 characters long, dot included.
    QString extension = dot > 0 && name.size() - dot <= 16 ? name.mid(dot) : QString();
    QString stem = name.left(name.size() - extension.size());
    const qsizetype room = maxNameBytes - extension.toUtf8().size();
    // The size is measured again in UTF-8 bytes after each chop, because characters differ in
    // their byte lengths.
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        // Never leave half of a surrogate pair.
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + extension;
}

} // namespace

QString plainFileName(QByteArrayView farName)
{
    const qsizetype nul = farName.indexOf('\0');
    if (nul >= 0)
        farName = farName.first(nul);
    QString text = QString::fromUtf8(farName);
    text.replace(u'\\', u'/');

    QString name;
    const QStringList parts = text.split(u'/');
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        const QString part = it->trimmed();
        if (!part.isEmpty() && part != u"." && part != u"..") {
            name = part;
            break;
        }
    }
    for (QChar &c : name) {
        if (unsafe(c))
            c = u'_';
    }
    name = name.trimmed();
    // The dot is replaced rather than removed: ".bashrc" becomes "_bashrc".
    if (name.startsWith(u'.'))
        name[0] = u'_';
    // A cut may leave spaces at the end.
    name = fitName(name).trimmed();
    return name.isEmpty() ? QStringLiteral("unnamed") : name;
}

QString keepBothName(const QString &name, int n)
{
    const QString mark = QStringLiteral(" (%1)").arg(n);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Unlike fitName, a trailing dot counts as no extension here: "a." gives "a. (1)".
    const bool hasExtension = dot > 0 && dot < name.size() - 1 && name.size() - dot <= 16;
    QString stem = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    const qsizetype room = maxNameBytes - mark.toUtf8().size() - extension.toUtf8().size();
    while (!stem.isEmpty() && stem.toUtf8().size() > room) {
        stem.chop(1);
        if (!stem.isEmpty() && stem.back().isHighSurrogate())
            stem.chop(1);
    }
    return stem + mark + extension;
}
