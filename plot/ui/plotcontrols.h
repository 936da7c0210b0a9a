#pragma once

class QAction;
class QWidget;

// The main window's controls the plot works with.
struct PlotControls
{
    QWidget *window = nullptr;   // the plot window stands beside it
    QAction *mnuPlot = nullptr;  // View > "Plot..."
};
