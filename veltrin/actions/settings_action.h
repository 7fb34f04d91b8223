#pragma once

// The one write of the settings screens: a field of a persisted settings
// cell, named by the cell and the field's path, set from a view's value
// (the records' variant form, record_view.h). Each generic settings row
// writes through here, so a settings page needs no action of its own.

#include "veltrin/actions/action.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

namespace veltrin {

class SettingsAction : public Action {
public:
    // Sets the field at the dotted `path` ("autoLaunch",
    // "authentication.enable") of the settings cell `cell` to `value`; the
    // cell's watchers hear of it when the value differs. The managed keys
    // the field stands for come from the key table (managedKeysOfField):
    // while the current profile manages one the user has not taken over,
    // nothing is written (the row must be taken over first). Throws
    // ArgumentError for an unknown cell or field, a value of the wrong kind
    // (JsonReadError) or a locked key.
    void write(const QString &cell, const QString &path, const QVariant &value);
    // write without the managed-key check: a card's own switch that writes
    // its field whoever manages it (the intranet card's "Allow LAN"; the
    // profile's next synchronisation sets a field the user does not own
    // again).
    void set(const QString &cell, const QString &path, const QVariant &value);
    // Several fields of one cell ({path: value, ...}) in one update: the
    // watchers hear one change. Refused as a whole, nothing written, when
    // any path, value or key would refuse its own write.
    void patch(const QString &cell, const QVariantMap &fields);
    // write, but a locked key is offered to the user to take over first (a
    // switch the user flips on purpose); false, nothing written, when the
    // user keeps the provider's value.
    QCoro::Task<bool> writeTakingOver(QString cell, QString path, QVariant value);

    // The cells write takes: "appSetting", "networkSetting", "vpnSetting",
    // "themeSetting", "proxiesStyleSetting", "windowSetting",
    // "patchClashConfig".
    static QStringList cells();
};

extern const NotifierCell<SettingsAction> settingsActionProvider;

} // namespace veltrin
