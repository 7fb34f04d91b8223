#pragma once

// The proxies page's view settings as one form: the page's style, the
// order of a group's proxies, the grid's density, the cards' size, the
// group icons (only in the list style) and whether timed-out proxies are
// left out, each a row of the proxies-style settings record with the key
// a subscription may manage.

#include "veltrin/forms/form_field.h"
#include "veltrin/forms/form_model.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {
class SettingsFieldSource;
}

namespace veltrin::views {

forms::FormSchema proxiesSettingSchema();
// The managed keys of the form's rows, in the rows' order.
QStringList proxiesSettingManagedKeys();

// The sheet's form over the persisted settings, written as the user picks.
class ProxiesSettingForm : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::forms::FormModel *form READ form CONSTANT)
    Q_PROPERTY(QStringList managedKeys READ managedKeys CONSTANT)
public:
    explicit ProxiesSettingForm(QObject *parent = nullptr);
    ~ProxiesSettingForm() override;

    forms::FormModel *form() const { return form_; }
    QStringList managedKeys() const { return proxiesSettingManagedKeys(); }

private:
    forms::SettingsFieldSource *source_;
    forms::FormModel *form_;
};

} // namespace veltrin::views
