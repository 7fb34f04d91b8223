/*
 * Backs the settings screens with form models built from the schema tables. The base page owns a
 * source over the persisted settings and the current form, and a derived page hands it a schema
 * with a live or a draft mode. The network page goes further: it merges the rows of the global TUN
 * override into its schema and puts a source of its own in front, which sends reads and writes to
 * the override editor or to the settings by key prefix.
 */
#include "veltrin/views/settings/settings_pages.h"

#include "veltrin/forms/settings_field_source.h"
#include "veltrin/views/settings/override_page.h"
#include "veltrin/views/settings/settings_rules.h"

namespace veltrin::settings_views {

// The source exists before a derived constructor's body runs, so setSchema can be called from
// there; form_ stays null until then.
SettingsPage::SettingsPage(QObject *parent) : QObject(parent), source_(new forms::SettingsFieldSource(this)) {}

SettingsPage::~SettingsPage() = default;

void SettingsPage::setSchema(forms::FormSchema schema, forms::FormModel::Mode mode, forms::FieldSource *over) {
    // Deferred deletion keeps the old form alive while formChanged is delivered, as bindings may
    // still hold it at that moment.
    if (form_)
        form_->deleteLater();
    // The form is a child of the page, and without a source of the page's own it reads and writes
    // the settings directly.
    form_ = new forms::FormModel(std::move(schema), over ? over : source_, mode, this);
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
    // Writes to the source and not through commit(), so the draft's checks do not run. With the
    // mixed port locked, for example, the list holds the other four ports, all 0.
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

// Taken from the same function that builds the schema, so the key always names a field of this
// form.
QString HostsFormPage::fieldKey() const { return hostsField().key; }

namespace {

const QString kTunPrefix = QStringLiteral("tunOverride.");
// Starts with kTunPrefix too, so code that treats the add row differently has to test for it
// before the prefix.
const QString kTunAdd = QStringLiteral("tunOverride.add");

// The settings, and the global TUN override's keys through its editor.
class NetworkFieldSource final : public forms::FieldSource {
public:
    NetworkFieldSource(forms::SettingsFieldSource *settings, OverrideEditor *tun, PatchLink *patch, QObject *parent)
        : FieldSource(parent), settings_(settings), tun_(tun) {
        // The override's values live in the patch, so its link has to be forwarded as well as the
        // settings' own signals.
        connect(settings, &FieldSource::changed, this, &FieldSource::changed);
        connect(settings, &FieldSource::failed, this, &FieldSource::failed);
        connect(patch, &PatchLink::changed, this, &FieldSource::changed);
    }
    QVariant value(const QString &key) const override {
        // The add row has no value, and this test must come first or the editor would be asked for
        // a key named "add". Otherwise "tunOverride.mtu" asks the editor for "mtu".
        if (key == kTunAdd)
            return {};
        return key.startsWith(kTunPrefix) ? tun_->value(key.mid(kTunPrefix.size())) : settings_->value(key);
    }
    bool locked(const QString &managedKey) const override { return settings_->locked(managedKey); }
    QString managedKeyOf(const QString &key) const override {
        return key.startsWith(kTunPrefix) ? QString() : settings_->managedKeyOf(key);
    }
    void watchLocks(const QStringList &managedKeys) override { settings_->watchLocks(managedKeys); }
    void write(const QList<forms::FieldWrite> &writes) override {
        // Override changes go to the editor one at a time; the rest are collected so that settings
        // changed together stay in one write.
        QList<forms::FieldWrite> settings;
        for (const forms::FieldWrite &change : writes)
            if (change.key.startsWith(kTunPrefix))
                tun_->write(change.key.mid(kTunPrefix.size()), change.value);
            else
                settings.append(change);
        if (!settings.isEmpty())
            settings_->write(settings);
    }

private:
    forms::SettingsFieldSource *settings_;
    OverrideEditor *tun_;
};

} // namespace

// The link is a child of the page and the editor a member, so the editor is destroyed first and
// never outlives the link whose store it was given.
struct NetworkSettingsPage::Tun {
    PatchLink *link;
    std::unique_ptr<OverrideEditor> editor;
};

NetworkSettingsPage::NetworkSettingsPage(QObject *parent) : SettingsPage(parent), tun_(std::make_unique<Tun>()) {
    tun_->link = new PatchLink(this);
    tun_->editor = appTunOverrideEditor(tun_->link->store());
    // The add row's rule and the field source keep this raw pointer, so the editor must stay the
    // same object while the form is in use.
    OverrideEditor *tun = tun_->editor.get();
    // The override's rows after "Bypass private addresses", then the add
    // row while a key is free; the section's footer adds their descriptions.
    forms::FormSchema schema = networkSchema();
    const forms::FormSchema entries = tun->schema();
    // The two loops stop just past the first run of "tun" fields, which relies on those fields
    // being adjacent. With no such field the position is the end of the list.
    qsizetype at = 0;
    while (at < schema.fields.size() && schema.fields[at].section != u"tun")
        ++at;
    while (at < schema.fields.size() && schema.fields[at].section == u"tun")
        ++at;
    QList<forms::FieldSpec> rows;
    for (forms::FieldSpec field : entries.fields) {
        field.key = kTunPrefix + field.key;
        field.section = QStringLiteral("tun");
        rows.append(field);
    }
    rows.append(forms::FieldSpec{.key = kTunAdd,
                                 .kind = forms::FieldKind::Action,
                                 .labelKey = QStringLiteral("addOverrideEntry"),
                                 .section = QStringLiteral("tun"),
                                 .shown = [tun](const forms::FormView &) { return tun->canAdd(); }});
    for (qsizetype i = 0; i < rows.size(); ++i)
        schema.fields.insert(at + i, rows[i]);
    // Both footers are copied before schema.footer is replaced, because the new one calls them.
    const auto network = schema.footer;
    const auto overrideFooter = entries.footer;
    schema.footer = [network, overrideFooter](const QString &section, const forms::FormView &form) {
        QString text = network(section, form);
        if (section == u"tun") {
            // The editor wrote its footer for its own section name, so it is asked under that name
            // although its rows now sit in "tun".
            const QString described = overrideFooter(defaultOverrideSection(), form);
            if (!described.isEmpty())
                text += u'\n' + described;
        }
        return text;
    };
    setSchema(std::move(schema), forms::FormModel::Mode::Live, new NetworkFieldSource(source(), tun, tun_->link, this));
}

// Defaulted here because unique_ptr needs the complete Tun type to delete it.
NetworkSettingsPage::~NetworkSettingsPage() = default;

QStringList NetworkSettingsPage::managedKeys() const { return networkManagedKeys(); }

QVariantList NetworkSettingsPage::tunCandidates() const { return tun_->editor->candidates(); }

void NetworkSettingsPage::addTun(const QString &key) { tun_->editor->add(key); }

void NetworkSettingsPage::removeTun(const QString &fieldKey) {
    if (fieldKey.startsWith(kTunPrefix))
        tun_->editor->remove(fieldKey.mid(kTunPrefix.size()));
}

QVariant NetworkSettingsPage::tunListOf(const QString &fieldKey) const {
    // The form knows the field by its prefixed key, the editor by the bare one.
    const QString key = fieldKey.mid(kTunPrefix.size());
    QVariantMap list = form()->fieldOf(fieldKey).toMap();
    list.insert(QStringLiteral("values"), tun_->editor->value(key));
    list.insert(QStringLiteral("validator"), tun_->editor->checkOf(key));
    return list;
}

SettingsHubPage::SettingsHubPage(QObject *parent) : SettingsPage(parent) {
    // With no built pages the hub holds just the language row.
    setSchema(hubSchema({}), forms::FormModel::Mode::Live);
}

void SettingsHubPage::setBuiltPages(const QStringList &pages) {
    // An equal list keeps the current form, so assigning the same value again neither rebuilds it
    // nor emits formChanged.
    if (pages == builtPages_)
        return;
    builtPages_ = pages;
    setSchema(hubSchema(pages), forms::FormModel::Mode::Live);
}

} // namespace veltrin::settings_views
