#pragma once

#include <QString>
#include <QStringList>

// The settings text "speed,parity,data,stop" as the port reads it back
// ("9600,n,8,1", "19200,e,7,1.5"), and the lists the properties dialog
// offers for each of its fields.
class PortSettingsText
{
public:
    // List entries, in the order the dialog shows them.
    static const QStringList &ports();      // "Com1".."Com16"
    static const QStringList &speeds();
    static const QStringList &dataBits();
    static const QStringList &parities();   // "Even", "Odd", "None", "Mark", "Space"
    static const QStringList &stopBits();

    // Which list entry each field of a settings text selects; -1 for none.
    struct Selection {
        int speed = -1;
        int parity = -1;
        int dataBits = -1;
        int stopBits = -1;
        bool operator==(const Selection &) const = default;
    };

    // Reads the fields by their places counted from the end of the text: the
    // stop bits last (two more characters for "1.5"), before them the data
    // bits, the parity letter in lower case, and the speed. A text of any
    // other form, or a value missing from its list, selects nothing.
    static Selection parse(const QString &text);

    // The text the port is given: "9600,N,8,1", the parity as the upper-case
    // first letter of its name. Empty fields stay empty.
    static QString build(const QString &speed, const QString &parity, const QString &dataBits,
                         const QString &stopBits);
};
