#pragma once

// The settings screens' page models: each puts its table (settings_rules.h)
// over the persisted settings and gives QML the form to draw.
//
//   GeneralSettingsPage { id: page }      FormList { form: page.form }
//   PortsFormPage { id: ports }           FormPage { form: ports.form; onSaveRequested: if (ports.save()) close() }
//   HostsFormPage { id: hosts }          NestedFormSheet { form: hosts.form }
//   NetworkSettingsPage { id: network }   FormList { form: network.form }
//   SettingsHubPage { builtPages: [...] }

#include "veltrin/forms/form_model.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::forms {
class SettingsFieldSource;
}

namespace veltrin::settings_views {

class SettingsPage : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(veltrin::forms::FormModel *form READ form NOTIFY formChanged)
public:
    explicit SettingsPage(QObject *parent = nullptr);
    ~SettingsPage() override;
    forms::FormModel *form() const { return form_; }

signals:
    void formChanged();

protected:
    // The form over the settings, or over `over` (a source of the page's
    // own that reads the settings through source()).
    void setSchema(forms::FormSchema schema, forms::FormModel::Mode mode, forms::FieldSource *over = nullptr);
    forms::SettingsFieldSource *source() const { return source_; }

private:
    forms::SettingsFieldSource *source_;
    forms::FormModel *form_ = nullptr;
};

class GeneralSettingsPage : public veltrin::settings_views::SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList managedKeys READ managedKeys CONSTANT)
public:
    explicit GeneralSettingsPage(QObject *parent = nullptr);
    QStringList managedKeys() const;
};

// The five ports in a draft: checked on every edit, saved together.
class PortsFormPage : public veltrin::settings_views::SettingsPage {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit PortsFormPage(QObject *parent = nullptr);
    // Writes the five ports in one update when none has a problem; true
    // when the form may close.
    Q_INVOKABLE bool save();
    // The default ports, a locked port keeping its value, in one update.
    Q_INVOKABLE void reset();
};

// The hosts map in a draft: the nested form sheet's state, written when
// its page saves.
class HostsFormPage : public veltrin::settings_views::SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString fieldKey READ fieldKey CONSTANT)
public:
    explicit HostsFormPage(QObject *parent = nullptr);
    QString fieldKey() const;
};

// The network page's rows, live over the network settings and the patch;
// its TUN section also holds the global TUN override's entries (field keys
// "tunOverride.<key>") and, while a key is free, the add row
// ("tunOverride.add").
class NetworkSettingsPage : public veltrin::settings_views::SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList managedKeys READ managedKeys CONSTANT)
public:
    explicit NetworkSettingsPage(QObject *parent = nullptr);
    ~NetworkSettingsPage() override;
    QStringList managedKeys() const;
    // The TUN override's free keys by section, as the add sheet takes them.
    Q_INVOKABLE QVariantList tunCandidates() const;
    Q_INVOKABLE void addTun(const QString &key);
    Q_INVOKABLE void removeTun(const QString &fieldKey);
    // A TUN override list's editor limits: {title, values, maxLength, validator}.
    Q_INVOKABLE QVariant tunListOf(const QString &fieldKey) const;

private:
    struct Tun;
    std::unique_ptr<Tun> tun_;
};

class SettingsHubPage : public veltrin::settings_views::SettingsPage {
    Q_OBJECT
    QML_ELEMENT
    // The pages a row may open (a row stands only for a built screen).
    Q_PROPERTY(QStringList builtPages READ builtPages WRITE setBuiltPages NOTIFY formChanged)
public:
    explicit SettingsHubPage(QObject *parent = nullptr);
    QStringList builtPages() const { return builtPages_; }
    void setBuiltPages(const QStringList &pages);

private:
    QStringList builtPages_;
};

} // namespace veltrin::settings_views
