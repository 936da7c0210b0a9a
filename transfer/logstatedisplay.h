#pragma once

#include <QString>

// Where the main window shows whether a log is open: its caption and the
// enabled state of the Open Log and Close Log menu items and toolbar buttons.
class LogStateDisplay
{
public:
    virtual ~LogStateDisplay() = default;
    virtual void showLogOpen(const QString &fileTitle) = 0;
    virtual void showNoLog() = 0;
};
