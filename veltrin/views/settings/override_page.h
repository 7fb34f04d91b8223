#pragma once

// The override screen's model: any section's description (override_fields.h)
// as one form of the form kit, with the add sheet's candidates, the remove
// action and the quick edit. The screen (OverrideView.qml) draws the form
// and picks the row of each field kind; the section's pages only name
// their section:
//
//   OverridePage { id: page; section: "ntp" }      OverrideView { page: page }

#include "veltrin/forms/form_model.h"
#include "veltrin/views/settings/override_sections.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::settings_views {

// What the screen needs of a section's description, whatever its key and
// record types. Keys travel as their YAML key texts.
class OverrideEditor {
public:
    virtual ~OverrideEditor() = default;
    virtual QString title() const = 0;
    virtual QString description() const = 0;
    virtual QString entriesKey() const = 0;
    virtual QString addEntryKey() const = 0;
    virtual QString illustration() const = 0;
    virtual bool hasQuickEdit() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool canAdd() const = 0;
    virtual bool isActive(const QString &key) const = 0;
    // Every offered key as a field, shown while it is switched on.
    virtual forms::FormSchema schema() const = 0;
    virtual QVariant value(const QString &key) const = 0;
    // A row's value: through the key's field (an empty text or list on a
    // profile switches the key off; a number comes as its text).
    virtual void write(const QString &key, const QVariant &value) = 0;
    virtual void add(const QString &key) = 0;
    virtual void remove(const QString &key) = 0;
    // The keys not switched on, by section: [{title, items: [{key, title, subtitle}]}].
    virtual QVariantList candidates() const = 0;
    // A list field's item check (a forms::Validators kind).
    virtual int checkOf(const QString &key) const = 0;
    virtual bool isList(const QString &key) const = 0;
    virtual bool isMap(const QString &key) const = 0;
    virtual QString quickEditText() const = 0;
    // The quick edit's text applied; the message of what refused it (nothing
    // written then), or empty.
    virtual QString applyQuickEdit(const QString &initialText, const QString &text) = 0;
};

std::unique_ptr<OverrideEditor> ntpOverrideEditor(ProfileOverridesStore store);
std::unique_ptr<OverrideEditor> snifferOverrideEditor(ProfileOverridesStore store);
std::unique_ptr<OverrideEditor> appDnsOverrideEditor(PatchStore store);
std::unique_ptr<OverrideEditor> profileDnsOverrideEditor(ProfileOverridesStore store);
std::unique_ptr<OverrideEditor> appTunOverrideEditor(PatchStore store);
std::unique_ptr<OverrideEditor> profileTunOverrideEditor(ProfileOverridesStore store);

// A profile's overrides through the profile list (the current profile
// while `profileId` is absent); reads follow `changed`.
class ProfileOverridesLink : public QObject {
    Q_OBJECT
public:
    explicit ProfileOverridesLink(QObject *parent = nullptr);
    ~ProfileOverridesLink() override;
    ProfileOverridesStore store();
    void setProfileId(std::optional<qint64> id);

signals:
    void changed();

private:
    std::optional<qint64> idNow() const;
    struct Watches;
    std::unique_ptr<Watches> watches_;
    std::optional<qint64> fixedId_;
};

// The user's settings patch through its cell; reads follow `changed`.
class PatchLink : public QObject {
    Q_OBJECT
public:
    explicit PatchLink(QObject *parent = nullptr);
    ~PatchLink() override;
    PatchStore store();

signals:
    void changed();

private:
    struct Watches;
    std::unique_ptr<Watches> watches_;
};

// The source of a section's form: values and writes through its editor.
class OverrideFieldSource : public forms::FieldSource {
    Q_OBJECT
public:
    OverrideFieldSource(OverrideEditor *editor, QObject *parent);
    QVariant value(const QString &key) const override { return editor_->value(key); }
    void write(const QList<forms::FieldWrite> &writes) override;

private:
    OverrideEditor *editor_;
};

class OverridePage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The current profile's "ntp", "sniffer", "profileDns" or "tun"; the
    // settings patch's "dns" or "appTun".
    Q_PROPERTY(QString section READ section WRITE setSection NOTIFY sectionChanged)
    // The quick edit's completion schema.
    Q_PROPERTY(QString editorSchema READ editorSchema NOTIFY sectionChanged)
    // The profile whose overrides the page edits, its id as text; empty
    // (the default) follows the current profile.
    Q_PROPERTY(QString profileKey READ profileKey WRITE setProfileKey NOTIFY profileKeyChanged)
    Q_PROPERTY(veltrin::forms::FormModel *form READ form NOTIFY sectionChanged)
    Q_PROPERTY(QString title READ title NOTIFY sectionChanged)
    Q_PROPERTY(QString illustration READ illustration NOTIFY sectionChanged)
    Q_PROPERTY(bool hasQuickEdit READ hasQuickEdit NOTIFY sectionChanged)
    Q_PROPERTY(QString description READ description NOTIFY sectionChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY sectionChanged)
    Q_PROPERTY(QString addEntryText READ addEntryText NOTIFY sectionChanged)
    Q_PROPERTY(bool empty READ isEmpty NOTIFY stateChanged)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY stateChanged)
public:
    explicit OverridePage(QObject *parent = nullptr);
    ~OverridePage() override;

    QString section() const { return section_; }
    void setSection(const QString &section);
    QString editorSchema() const;
    QString profileKey() const { return profileKey_; }
    void setProfileKey(const QString &key);
    forms::FormModel *form() const { return form_; }
    QString title() const;
    QString illustration() const;
    bool hasQuickEdit() const;
    QString description() const;
    QString emptyTitle() const;
    QString addEntryText() const;
    bool isEmpty() const;
    bool canAdd() const;

    Q_INVOKABLE QVariantList candidates() const;
    Q_INVOKABLE bool isList(const QString &key) const { return editor_ && editor_->isList(key); }
    Q_INVOKABLE bool isMap(const QString &key) const { return editor_ && editor_->isMap(key); }
    Q_INVOKABLE void add(const QString &key);
    Q_INVOKABLE void remove(const QString &key);
    Q_INVOKABLE QString quickEditText() const;
    Q_INVOKABLE QString applyQuickEdit(const QString &initialText, const QString &text);
    // A list field's editor limits: {title, values, maxLength, validator}.
    Q_INVOKABLE QVariant listOf(const QString &key) const;
    // A map value's draft for the map page, owned by the caller; its save
    // writes the map.
    Q_INVOKABLE veltrin::forms::FormModel *mapForm(const QString &key);
    // The form of a sniffed protocol's page (ports, destination), owned by
    // the caller.
    Q_INVOKABLE veltrin::forms::FormModel *protocolForm(const QString &key);

signals:
    void sectionChanged();
    void stateChanged();
    void profileKeyChanged();

private:
    std::unique_ptr<OverrideEditor> editorOf(const QString &section);

    QString section_;
    QString profileKey_;
    ProfileOverridesLink *link_;
    PatchLink *patchLink_ = nullptr;
    std::unique_ptr<OverrideEditor> editor_;
    OverrideFieldSource *source_ = nullptr;
    forms::FormModel *form_ = nullptr;
};

// The sniffed protocol's two rows: its ports and its destination choice.
forms::FormSchema sniffProtocolSchema();

} // namespace veltrin::settings_views
