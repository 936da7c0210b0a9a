#pragma once

// The warning that the switch to HEX shows about the empty lines that
// levelling adds.
class HexWarningPresenter
{
public:
    virtual ~HexWarningPresenter() = default;
    // True once the user ticked "do not show again" (for this run).
    virtual bool dontShowAgain() = 0;
    // Shows the warning and returns when it is hidden; other handlers run
    // meanwhile.
    virtual void showAndWait() = 0;
};
