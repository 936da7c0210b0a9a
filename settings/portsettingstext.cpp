/*
 * Holds the dialog's fixed lists as function-local statics built on first use, and converts
 * between a settings text and list indices. parse checks the text's shape with a pattern, then
 * takes each field by its position counted from the end. build joins the chosen entries with
 * commas.
 */
#include "settings/portsettingstext.h"

#include <QRegularExpression>

namespace {

QStringList numbered(const QString &prefix, int count)
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out << prefix + QString::number(i);
    return out;
}

} // namespace

const QStringList &PortSettingsText::ports()
{
    static const QStringList list = numbered(QStringLiteral("Com"), 16);
    return list;
}

const QStringList &PortSettingsText::speeds()
{
    static const QStringList list{
        QStringLiteral("110"),   QStringLiteral("300"),   QStringLiteral("600"),    QStringLiteral("1200"),
        QStringLiteral("2400"),  QStringLiteral("4800"),  QStringLiteral("9600"),   QStringLiteral("14400"),
        QStringLiteral("19200"), QStringLiteral("28800"), QStringLiteral("38400"),  QStringLiteral("56000"),
        QStringLiteral("57600"), QStringLiteral("115200"), QStringLiteral("128000"), QStringLiteral("256000")};
    return list;
}

const QStringList &PortSettingsText::dataBits()
{
    static const QStringList list{QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"),
                                  QStringLiteral("8")};
    return list;
}

const QStringList &PortSettingsText::parities()
{
    static const QStringList list{QStringLiteral("Even"), QStringLiteral("Odd"), QStringLiteral("None"),
                                  QStringLiteral("Mark"), QStringLiteral("Space")};
    return list;
}

const QStringList &PortSettingsText::stopBits()
{
    static const QStringList list{QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")};
    return list;
}

PortSettingsText::Selection PortSettingsText::parse(const QString &text)
{
    // Only the form the port reads back is read by position; anything else
    // would make the positions land on the wrong characters.
    static const QRegularExpression form(QStringLiteral("^[0-9]+,[^,.],[0-9],[0-9](\\.[0-9])?$"));
    Selection sel;
    if (!form.match(text).hasMatch())
        return sel;

    const qsizetype L = text.size();
    // d is the two extra characters of a "1.5" stop-bit field; every other position shifts left by
    // it.
    const qsizetype d = text.contains(QLatin1Char('.')) ? 2 : 0;
    // The one character at position pos, counting from 1.
    auto at = [&](qsizetype pos) { return text.mid(pos - 1, 1); };

    // For "9600,n,8,1", L is 10 and d is 0: the speed is the first 4 characters "9600", the parity
    // is at position 6 ("n"), the data bits at 8 ("8") and the stop bits are the last character
    // ("1").
    sel.speed = int(speeds().indexOf(text.left(L - 6 - d)));
    static const QString parityLetters = QStringLiteral("eonms");
    const QString p = at(L - 4 - d);
    // The parity letters follow the order of parities(), so "e" gives index 0 (Even); an
    // upper-case letter finds nothing and gives -1.
    sel.parity = p.isEmpty() ? -1 : int(parityLetters.indexOf(p));
    sel.dataBits = int(dataBits().indexOf(at(L - 2 - d)));
    sel.stopBits = int(stopBits().indexOf(text.right(d + 1)));
    return sel;
}

QString PortSettingsText::build(const QString &speed, const QString &parity, const QString &dataBits,
                                const QString &stopBits)
{
    // Only the parity's upper-cased first letter is kept, so "None" becomes "N"; the other fields
    // are only trimmed.
    return speed.trimmed() + QLatin1Char(',') + parity.left(1).toUpper() + QLatin1Char(',') + dataBits.trimmed()
           + QLatin1Char(',') + stopBits.trimmed();
}
