#include "base/settingsstore.h"

#include "base/prompts.h"

std::unique_ptr<QSettings> openSettingsStore()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, applicationTitle());
}

QString storeText(const QSettings &store, const QString &key)
{
    const QVariant v = store.value(key);
    // The INI reader splits an unquoted value at its commas.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
