#pragma once

#include "settings/propertiesmodel.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QFrame;
class QPushButton;
class QTabWidget;
struct AppContext;

// The port properties dialog, "CommPort Properties". Created for each
// opening and shown modally; it shows the port's present values, and OK
// applies and stores the user's choices (PropertiesModel). An OK that stops
// at a failure leaves the dialog open with the choices as they are.
//
// Controls by name: tabSettings, fraSettings, cboPort, cboSpeed, cboDataBits,
// cboParity, cboStopBits, cmdOK, cmdCancel; the option buttons optFlow0..3
// (button group optFlow) and optEcho0..1 (button group optEcho).
class frmProperties : public QDialog
{
    Q_OBJECT
public:
    explicit frmProperties(AppContext &ctx, QWidget *parent = nullptr);

    PropertiesModel &model() { return m_model; }

    // Fills the lists and selects the port's values and the echo setting.
    void LoadPropertySettings();

private:
    void build();
    void centreOnScreen();
    void okClicked();

    PropertiesModel m_model;
    QTabWidget *m_tabs = nullptr;
    QFrame *m_frame = nullptr;
    QComboBox *m_port = nullptr;
    QComboBox *m_speed = nullptr;
    QComboBox *m_dataBits = nullptr;
    QComboBox *m_parity = nullptr;
    QComboBox *m_stopBits = nullptr;
    QButtonGroup *m_flow = nullptr;
    QButtonGroup *m_echo = nullptr;
    QPushButton *m_ok = nullptr;
};
