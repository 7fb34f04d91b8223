#include "veltrin/views/settings/settings_pages.h"

#include "veltrin/forms/settings_field_source.h"
#include "veltrin/views/settings/settings_rules.h"

namespace veltrin::settings_views {

SettingsPage::SettingsPage(QObject *parent) : QObject(parent), source_(new forms::SettingsFieldSource(this)) {}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setSchema(forms::FormSchema schema, forms::FormModel::Mode mode) {
    if (form_)
        form_->deleteLater();
    form_ = new forms::FormModel(std::move(schema), source_, mode, this);
    emit formChanged();
}

GeneralSettingsPage::GeneralSettingsPage(QObject *parent) : SettingsPage(parent) {
    setSchema(generalSchema(), forms::FormModel::Mode::Live);
}

QStringList GeneralSettingsPage::managedKeys() const { return generalManagedKeys(); }

PortsFormPage::PortsFormPage(QObject *parent) : SettingsPage(parent) {
    setSchema(portsSchema(), forms::FormModel::Mode::Draft);
}

bool PortsFormPage::save() { return form()->commit(); }

void PortsFormPage::reset() {
    QList<forms::FieldWrite> writes;
    for (const PortField &port : portFields()) {
        const QString key = QString::fromLatin1(port.key);
        if (!form()->lockedOf(key))
            writes.append({key, qint64(port.resetValue), QString::fromLatin1(port.managedKey)});
    }
    source()->write(writes);
}

HostsFormPage::HostsFormPage(QObject *parent) : SettingsPage(parent) {
    setSchema(hostsSchema(), forms::FormModel::Mode::Draft);
}

QString HostsFormPage::fieldKey() const { return hostsField().key; }

NetworkSettingsPage::NetworkSettingsPage(QObject *parent) : SettingsPage(parent) {
    setSchema(networkSchema(), forms::FormModel::Mode::Live);
}

QStringList NetworkSettingsPage::managedKeys() const { return networkManagedKeys(); }

SettingsHubPage::SettingsHubPage(QObject *parent) : SettingsPage(parent) {
    setSchema(hubSchema({}), forms::FormModel::Mode::Live);
}

void SettingsHubPage::setBuiltPages(const QStringList &pages) {
    if (pages == builtPages_)
        return;
    builtPages_ = pages;
    setSchema(hubSchema(pages), forms::FormModel::Mode::Live);
}

} // namespace veltrin::settings_views
