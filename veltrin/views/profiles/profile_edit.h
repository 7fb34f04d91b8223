#pragma once

// The profile edit page's rules: the form of a subscription or file
// profile (name, URL, age secret key, automatic update and its interval in
// minutes, the device headers) as a table, and what a save stores. The
// page's model (ProfileEditor) keeps the typed values as a draft until Save.

#include "veltrin/forms/field_source.h"
#include "veltrin/forms/form_field.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/profiles/profile.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::views {

// The name rule the edit page and the rename dialog share: a missing or
// empty name is refused; spaces alone are a name.
std::optional<QString> profileNameProblem(const QString &name);

// The form of a profile of `type` (only a subscription has the URL and the
// update rows); its checks run in the page's order: the name, the URL, the
// interval while automatic update is on.
forms::FormSchema profileEditSchema(ProfileType type);
// The form's values of a profile as it opens (the interval in whole
// minutes, any remainder dropped).
QVariantMap profileEditValues(const Profile &profile);
// The profile a save stores: `stored` with the typed name and URL as they
// are, the key trimmed, the switches, and the interval when it reads as a
// whole number of at least one minute (otherwise the stored one).
Profile editedProfile(const Profile &stored, const QVariantMap &values);

// The form's values, kept by the page until it saves.
class ProfileEditSource : public forms::FieldSource {
    Q_OBJECT
public:
    explicit ProfileEditSource(QVariantMap values, QObject *parent = nullptr);
    QVariant value(const QString &key) const override { return values_.value(key); }
    void write(const QList<forms::FieldWrite> &writes) override;
    const QVariantMap &values() const { return values_; }

private:
    QVariantMap values_;
};

// The edit page's model over one profile as it was when the page opened.
class ProfileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profiles page for a card")
    Q_PROPERTY(veltrin::forms::FormModel *form READ form CONSTANT)
public:
    explicit ProfileEditor(Profile profile, QObject *parent = nullptr);
    ~ProfileEditor() override;

    forms::FormModel *form() const { return form_.get(); }
    const Profile &profile() const { return profile_; }

    // Save: with an issue the banner shows it and the page stays (false);
    // otherwise the profile is stored, or downloaded again 300 ms later
    // when its link, key or headers changed, and the page may close (true).
    Q_INVOKABLE bool save();

signals:
    // A save went through: the page closes.
    void saved();

private:
    Profile profile_;
    std::unique_ptr<ProfileEditSource> source_;
    std::unique_ptr<forms::FormModel> form_;
};

} // namespace veltrin::views
