#pragma once

#include <QPlainTextEdit>

// One pane of the main window: shows the pane's 8-bit text.
class PaneEdit : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PaneEdit(QWidget *parent = nullptr);
};
