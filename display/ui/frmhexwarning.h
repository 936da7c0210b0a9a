#pragma once

#include <QWidget>

class QCheckBox;

// The warning shown on switching to HEX: levelling adds empty lines that were
// never sent or received. Created once, then shown and hidden; its tick lasts
// for the run.
class frmHexWarning : public QWidget
{
    Q_OBJECT
public:
    explicit frmHexWarning(QWidget *parent = nullptr);

    bool dontShowAgain() const;

    // Shows the window without blocking the others, gives it the focus and
    // serves events until it is hidden or closed.
    void showAndWait();

signals:
    void hidden();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QCheckBox *m_dontShowAgain = nullptr;
};
