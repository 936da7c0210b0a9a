#include "settings/restoreportsettings.h"

#include "base/result.h"
#include "serial/serialport.h"
#include "base/failurereport.h"
#include "settings/numbertext.h"
#include "base/settingsstore.h"
#include "base/terminaloptions.h"

void restorePortSettings(SerialPort &port, Prompts &prompts, TerminalOptions &options, FailureRecord &load)
{
    const std::unique_ptr<QSettings> store = openSettingsStore();
    store->beginGroup(QStringLiteral("Properties"));

    auto stopIfFailed = [&] {
        if (!load.failed())
            return false;
        reportFailure(prompts, load.lastError());
        return true;
    };

    const QString settings = storeText(*store, QStringLiteral("Settings"));
    if (!settings.isEmpty()) {
        load.note(port.setSettings(settings));
        if (stopIfFailed())
            return;
    }

    // A failure here is reported by the check after "Handshaking", and only
    // when that entry is present.
    const QString commPort = storeText(*store, QStringLiteral("CommPort"));
    if (!commPort.isEmpty()) {
        qint64 number = 0;
        if (load.note(NumberText::textToInteger(commPort, -32768, 32767, &number)))
            load.note(port.setCommPort(int(number)));
    }

    const QString handshaking = storeText(*store, QStringLiteral("Handshaking"));
    if (!handshaking.isEmpty()) {
        qint64 value = 0;
        if (load.note(NumberText::textToInteger(handshaking, INT32_MIN, INT32_MAX, &value)))
            load.note(port.setHandshaking(int(value)));
        if (stopIfFailed())
            return;
    }

    if (const std::optional<bool> echo = NumberText::textToBool(storeText(*store, QStringLiteral("Echo"))))
        options.echoEnabled = *echo;
}
