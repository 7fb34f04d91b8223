#pragma once

// The profile edit page's rules: the form of a subscription or file
// profile (name, URL, age secret key, automatic update and its interval in
// minutes, the device headers) as a table, and what a save stores. The
// page's model (ProfileEditor) keeps the typed values as a draft until Save.

#include "veltrin/editor/editor_state.h"
#include "veltrin/forms/field_source.h"
#include "veltrin/forms/form_field.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/profiles/profile.h"

#include <QDateTime>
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

// The edit page's model over one profile as it was when the page opened:
// the form, and the profile's file (its size and last change, content the
// user uploaded or edited, kept until Save writes it).
class ProfileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the profiles page for a card")
    Q_PROPERTY(veltrin::forms::FormModel *form READ form CONSTANT)
    Q_PROPERTY(bool fileKnown READ fileKnown NOTIFY fileChanged)
    // The last change (a Date), or null when it is not known.
    Q_PROPERTY(QVariant fileModified READ fileModified NOTIFY fileChanged)
    Q_PROPERTY(QString fileSize READ fileSize NOTIFY fileChanged)
    Q_PROPERTY(bool hasPendingFile READ hasPendingFile NOTIFY fileChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // The file editor's title: the label, or the id when it is blank.
    Q_PROPERTY(QString fileTitle READ fileTitle CONSTANT)
public:
    explicit ProfileEditor(Profile profile, QObject *parent = nullptr);
    ~ProfileEditor() override;

    forms::FormModel *form() const { return form_.get(); }
    const Profile &profile() const { return profile_; }
    bool fileKnown() const { return fileKnown_; }
    QVariant fileModified() const;
    QString fileSize() const;
    bool hasPendingFile() const { return pending_.has_value(); }
    bool saving() const { return saving_; }
    QString fileTitle() const;

    // Save: with an issue the banner shows it and the page stays (false).
    // Otherwise (true) the profile is stored, or downloaded again 300 ms
    // later when its link, key or headers changed; with new file content
    // the core checks it first, and the page closes once it is written.
    Q_INVOKABLE bool save();
    // Back: leaves at once (true) without new file content; with it asks
    // whether to save (a pending answer: Confirm saves and closes on
    // success, Cancel leaves); while saving it stays (false).
    Q_INVOKABLE QVariant requestBack();
    // Content of a file the user picks becomes the pending content.
    Q_INVOKABLE void upload();
    // The file editor over the pending content or the profile's file: its
    // save has the core check the text and closes it with the content
    // pending (fileEdited); leaving it with changes asks to keep them.
    Q_INVOKABLE void openFile(veltrin::editor::EditorState *editor);
    // The page has gone: the current profile is applied again if stale.
    Q_INVOKABLE void closed();

signals:
    // A save went through: the page closes.
    void saved();
    // The file editor's content was accepted: the editor closes.
    void fileEdited();
    void fileChanged();
    void savingChanged();

private:
    QCoro::Task<void> saveFile(Profile edited);
    QCoro::Task<void> acceptEdited(QByteArray bytes);
    void setPending(QByteArray bytes);
    void setSaving(bool saving);

    Profile profile_;
    std::unique_ptr<ProfileEditSource> source_;
    std::unique_ptr<forms::FormModel> form_;
    bool fileKnown_ = false;
    qint64 size_ = 0;
    std::optional<QDateTime> modified_;
    std::optional<QByteArray> pending_;
    bool saving_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace veltrin::views
