#pragma once

// The one write of the settings screens: a field of a persisted settings
// cell, named by the cell and the field's path, set from a view's value
// (the records' variant form, record_view.h). Each generic settings row
// writes through here, so a settings page needs no action of its own.

#include "veltrin/actions/action.h"

#include <QString>
#include <QStringList>
#include <QVariant>

namespace veltrin {

class SettingsAction : public Action {
public:
    // Sets the field at the dotted `path` ("autoLaunch",
    // "authentication.enable") of the settings cell `cell` to `value`; the
    // cell's watchers hear of it when the value differs. With a
    // `managedKey` that the current profile manages and the user has not
    // taken over, nothing is written: the row must be taken over first.
    // Throws ArgumentError for an unknown cell or field, a value of the
    // wrong kind (JsonReadError) or a locked key.
    void write(const QString &cell, const QString &path, const QVariant &value, const QString &managedKey = {});

    // The cells write takes: "appSetting", "networkSetting", "vpnSetting",
    // "themeSetting", "proxiesStyleSetting", "windowSetting",
    // "patchClashConfig".
    static QStringList cells();
};

extern const NotifierCell<SettingsAction> settingsActionProvider;

} // namespace veltrin
