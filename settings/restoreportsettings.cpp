#include "settings/restoreportsettings.h"

#include "base/failurereport.h"
#include "base/result.h"
#include "base/settingsstore.h"
#include "base/terminaloptions.h"
#include "serial/serialport.h"
#include "settings/numbertext.h"

void restorePortSettings(SerialPort &port, Prompts &prompts, TerminalOptions &options, FailureRecord &load,
                         SettingsStore &store)
{
    // What was wrong with the file itself goes into the restore's one
    // message: with its first failure, or on its own at the end.
    QString storeReport = store.takeReport();
    auto stopIfFailed = [&] {
        if (!load.failed())
            return false;
        reportFailure(prompts, storeReport.isEmpty() ? load.lastError()
                                                     : storeReport + QStringLiteral("\r\n\r\n") + load.lastError());
        return true;
    };

    const auto restore = [&] {
        const QString settings = store.text(QStringLiteral("Properties/Settings"));
        if (!settings.isEmpty()) {
            load.note(port.setSettings(settings));
            if (stopIfFailed())
                return false;
        }

        // A failure here is reported by the check after "Handshaking", and
        // only when that entry is present.
        const QString commPort = store.text(QStringLiteral("Properties/CommPort"));
        if (!commPort.isEmpty()) {
            qint64 number = 0;
            if (load.note(NumberText::textToInteger(commPort, -32768, 32767, &number)))
                load.note(port.setCommPort(int(number)));
        }

        const QString handshaking = store.text(QStringLiteral("Properties/Handshaking"));
        if (!handshaking.isEmpty()) {
            qint64 value = 0;
            if (load.note(NumberText::textToInteger(handshaking, INT32_MIN, INT32_MAX, &value)))
                load.note(port.setHandshaking(int(value)));
            if (stopIfFailed())
                return false;
        }

        if (const std::optional<bool> echo = NumberText::textToBool(store.text(QStringLiteral("Properties/Echo"))))
            options.echoEnabled = *echo;
        return true;
    };
    if (restore() && !storeReport.isEmpty())
        reportFailure(prompts, storeReport);
}
