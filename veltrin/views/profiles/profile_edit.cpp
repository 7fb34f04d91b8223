/*
 * Turns a profile into an editable draft and back: profileEditValues fills a ProfileEditSource, a
 * FormModel built from profileEditSchema edits it, and save lays its values over the stored
 * profile through editedProfile. File content travels beside the form: an upload or the file
 * editor leaves it in pending_, and save then takes the longer path through saveFile, which ends
 * later and keeps the content if the write fails. Much of this runs in coroutines that can outlast
 * the page, so after a wait they test alive_ or a QPointer before touching its members.
 */
#include "veltrin/views/profiles/profile_edit.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/navigation/route.h"

#include <QPointer>
#include <chrono>

namespace veltrin::views {

namespace {

using forms::FieldKind;
using forms::FieldSpec;
using forms::FormView;

const QString kLabel = QStringLiteral("label");
const QString kUrl = QStringLiteral("url");
const QString kAgeSecretKey = QStringLiteral("ageSecretKey");
const QString kAutoUpdate = QStringLiteral("autoUpdate");
const QString kInterval = QStringLiteral("autoUpdateInterval");
const QString kSendDeviceHeaders = QStringLiteral("sendDeviceHeaders");

// The interval as typed, when it is a whole number of at least one minute.
std::optional<qint64> intervalMinutes(const QVariant &typed) {
    // toLongLong turns unreadable text into 0 and clears ok, and an absent value reads as empty
    // text, so "", "1.5" and "0" all give nothing while "15" gives 15.
    bool ok = false;
    const qint64 minutes = typed.toString().toLongLong(&ok);
    if (!ok || minutes < 1)
        return std::nullopt;
    return minutes;
}

} // namespace

std::optional<QString> profileNameProblem(const QString &name) {
    if (name.isEmpty())
        return currentAppLocalizations().profileNameNullValidationDesc();
    return std::nullopt;
}

forms::FormSchema profileEditSchema(ProfileType type) {
    const bool subscription = type == ProfileType::url;
    const auto autoUpdateOn = [](const FormView &form) { return form.valueOf(kAutoUpdate).toBool(); };
    forms::FormSchema schema;
    schema.fields.append(
        {.key = kLabel,
         .kind = FieldKind::Text,
         .labelKey = QStringLiteral("name"),
         .hintKey = QStringLiteral("required"),
         .maxLength = 64,
         .inPlace = true,
         .validate = [](const QVariant &value, const FormView &) { return profileNameProblem(value.toString()); }});
    if (subscription)
        schema.fields.append({.key = kUrl,
                              .kind = FieldKind::Text,
                              .labelKey = QStringLiteral("url"),
                              .hintKey = QStringLiteral("required"),
                              .maxLength = 2048,
                              .inPlace = true,
                              .validate = [](const QVariant &value, const FormView &) -> std::optional<QString> {
                                  const QString url = value.toString();
                                  if (url.isEmpty())
                                      return currentAppLocalizations().profileUrlNullValidationDesc();
                                  if (!isUrl(url))
                                      return currentAppLocalizations().profileUrlInvalidValidationDesc();
                                  return std::nullopt;
                              }});
    schema.fields.append({.key = kAgeSecretKey,
                          .kind = FieldKind::Secret,
                          .labelKey = QStringLiteral("ageSecretKey"),
                          .hintKey = QStringLiteral("optional"),
                          .inPlace = true});
    // Any type but a subscription stops here with two rows, the name and the key.
    if (!subscription)
        return schema;
    const QString updates = QStringLiteral("autoUpdate");
    schema.fields.append({.key = kAutoUpdate, .kind = FieldKind::Toggle, .labelKey = kAutoUpdate, .section = updates});
    schema.fields.append(
        {.key = kInterval,
         .kind = FieldKind::Number,
         .labelKey = kInterval,
         .section = updates,
         .hintKey = QStringLiteral("required"),
         .maxLength = 10,
         .input = forms::InputPolicy::Digits,
         .inPlace = true,
         .validate = [](const QVariant &value, const FormView &) -> std::optional<QString> {
             if (value.toString().isEmpty())
                 return currentAppLocalizations().profileAutoUpdateIntervalNullValidationDesc();
             if (!intervalMinutes(value))
                 return currentAppLocalizations().profileAutoUpdateIntervalInvalidValidationDesc();
             return std::nullopt;
         },
         .shown = autoUpdateOn,
         .valueText =
             [](const QVariant &value) { return value.toString() + u' ' + currentAppLocalizations().minutes(); }});
    schema.fields.append(
        {.key = kSendDeviceHeaders, .kind = FieldKind::Toggle, .labelKey = kSendDeviceHeaders, .section = updates});
    return schema;
}

QVariantMap profileEditValues(const Profile &profile) {
    // duration_cast truncates: 90 minutes 30 seconds opens as 90, and 30 seconds as 0, a value
    // intervalMinutes refuses.
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(profile.autoUpdateDuration()).count();
    // All six keys are filled whatever the type, because editedProfile reads them all back: a file
    // profile, whose form lacks the URL and update rows, thereby gets back the values it opened
    // with.
    return {{kLabel, profile.label()},
            {kUrl, profile.url()},
            {kAgeSecretKey, profile.ageSecretKey()},
            {kAutoUpdate, profile.autoUpdate()},
            {kInterval, QString::number(minutes)},
            {kSendDeviceHeaders, profile.sendDeviceHeaders()}};
}

Profile editedProfile(const Profile &stored, const QVariantMap &values) {
    // With automatic update off the interval row is not checked, so its text may be empty here;
    // the stored duration is then kept rather than replaced by zero.
    const std::optional<qint64> minutes = intervalMinutes(values.value(kInterval));
    return stored.copyWith(
        {.label = values.value(kLabel).toString(),
         .url = values.value(kUrl).toString(),
         .ageSecretKey = values.value(kAgeSecretKey).toString().trimmed(),
         .autoUpdateDuration = minutes ? Duration(std::chrono::minutes(*minutes)) : stored.autoUpdateDuration(),
         .autoUpdate = values.value(kAutoUpdate).toBool(),
         .sendDeviceHeaders = values.value(kSendDeviceHeaders).toBool()});
}

ProfileEditSource::ProfileEditSource(QVariantMap values, QObject *parent)
    : forms::FieldSource(parent), values_(std::move(values)) {}

void ProfileEditSource::write(const QList<forms::FieldWrite> &writes) {
    for (const forms::FieldWrite &write : writes)
        values_.insert(write.key, write.value);
    emit changed();
}

// source_ and form_ are built from profile_, and the form is given a plain pointer to the source.
// The header declares them in that order, which makes the source exist before the form and outlive
// it on destruction; keep it when adding members.
ProfileEditor::ProfileEditor(Profile profile, QObject *parent)
    : QObject(parent), profile_(std::move(profile)),
      source_(std::make_unique<ProfileEditSource>(profileEditValues(profile_))),
      form_(std::make_unique<forms::FormModel>(profileEditSchema(profile_.type()), source_.get(),
                                               forms::FormModel::Mode::Draft)) {
    // A custom profile's file is built from its parts: no file row.
    if (profile_.type() == ProfileType::custom)
        return;
    // Everything the coroutine needs comes in as parameters, which are copied into its frame;
    // captures would belong to the temporary lambda and be gone after the first wait. The QPointer
    // turns null if the editor is destroyed before the file has been read.
    [](QPointer<ProfileEditor> self, Profile profile) -> QCoro::Task<void> {
        QCoro::Task<std::optional<bind::profiles::ProfileFileInfo>> reading = bind::profiles::fileInfo(profile);
        const std::optional<bind::profiles::ProfileFileInfo> info = co_await reading;
        if (!self || !info || self->fileKnown_)
            co_return;
        self->fileKnown_ = true;
        self->size_ = info->size;
        self->modified_ = info->modified;
        emit self->fileChanged();
    }(this, profile_);
}

// Coroutines still waiting share this flag through their own shared_ptr, so they can read it after
// the editor's memory is gone.
ProfileEditor::~ProfileEditor() { *alive_ = false; }

QVariant ProfileEditor::fileModified() const { return modified_ ? QVariant(*modified_) : QVariant(); }

QString ProfileEditor::fileSize() const { return traffic(double(size_)).show(); }

QString ProfileEditor::fileTitle() const {
    // Uses the label as the page opened, not the text being typed, which is why the property can
    // be CONSTANT.
    const QString label = profile_.label().trimmed();
    return label.isEmpty() ? QString::number(profile_.id()) : label;
}

void ProfileEditor::setPending(QByteArray bytes) {
    size_ = bytes.size();
    if (fileKnown_)
        modified_ = QDateTime::currentDateTime();
    pending_ = std::move(bytes);
    emit fileChanged();
}

void ProfileEditor::setSaving(bool saving) {
    if (saving_ == saving)
        return;
    saving_ = saving;
    emit savingChanged();
}

bool ProfileEditor::save() {
    // commit comes last in the chain, so nothing is committed while a save runs or the form is
    // busy.
    if (saving_ || form_->busy() || !form_->commit())
        return false;
    // Read again at save time, so changes made elsewhere since the page opened survive in what the
    // form does not edit; if no stored copy is found, the opening one serves.
    const Profile stored = bind::profiles::stored(profile_.id()).value_or(profile_);
    Profile edited = editedProfile(stored, source_->values());
    if (pending_) {
        // True here means only that the save has started: saveFile goes on after this return, and
        // saved follows once the file is written.
        saveFile(std::move(edited));
        return true;
    }
    bind::profiles::saveEdited(stored, std::move(edited));
    emit saved();
    return true;
}

QCoro::Task<void> ProfileEditor::saveFile(Profile edited) {
    const std::shared_ptr<bool> alive = alive_;
    // Set before the first wait, so save, upload, openFile and Back are refused while the question
    // or the write is pending.
    setSaving(true);
    // Asked only for a subscription that updates itself. A yes switches that off in the copy about
    // to be stored; a no saves it unchanged, so neither answer cancels the save.
    if (edited.type() == ProfileType::url && edited.autoUpdate()) {
        QCoro::Task<bool> asking = bind::profiles::ask(currentAppLocalizations().profileHasUpdate());
        const bool turnOff = co_await asking;
        if (turnOff)
            edited = edited.copyWith({.autoUpdate = false});
        if (!*alive)
            co_return;
    }
    QCoro::Task<std::optional<Profile>> saving = bind::profiles::saveWithFile(edited, *pending_);
    const std::optional<Profile> written = co_await saving;
    if (!*alive)
        co_return;
    // Lifted on failure too; pending_ then still holds the content, and Save can be tried again.
    setSaving(false);
    if (!written)
        co_return;
    // Cleared before saved is emitted, so a requestBack made while the page closes returns true
    // instead of asking again.
    pending_.reset();
    emit fileChanged();
    emit saved();
}

// Answers in two shapes: a plain bool when the outcome is known at once, or a RouteResult that is
// completed when the user has replied.
QVariant ProfileEditor::requestBack() {
    if (saving_)
        return false;
    if (!pending_)
        return true;
    auto *answer = new navigation::RouteResult(this);
    [](ProfileEditor *self, std::shared_ptr<bool> alive,
       QPointer<navigation::RouteResult> answer) -> QCoro::Task<void> {
        QCoro::Task<bool> asking = bind::profiles::ask(currentAppLocalizations().fileIsUpdate());
        const bool confirmed = co_await asking;
        if (!*alive)
            co_return;
        // Confirm stays while the save runs, which closes the page itself.
        if (answer) {
            // Confirm completes with false and Cancel with true, since the result says whether to
            // leave, not whether to save.
            answer->complete(!confirmed);
            answer->deleteLater();
        }
        if (confirmed)
            self->save();
    }(this, alive_, answer);
    return QVariant::fromValue<QObject *>(answer);
}

void ProfileEditor::upload() {
    if (saving_)
        return;
    [](ProfileEditor *self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
        QCoro::Task<std::optional<QByteArray>> picking = bind::profiles::pickFileBytes();
        std::optional<QByteArray> bytes = co_await picking;
        if (*alive && bytes)
            self->setPending(std::move(*bytes));
    }(this, alive_);
}

void ProfileEditor::openFile(editor::EditorState *editor) {
    if (!editor || saving_)
        return;
    // The pending bytes are copied into the loader, so later changes to pending_ do not reach a
    // document still loading.
    if (pending_)
        editor->open([bytes = *pending_] { return quillet::QuilletDocument::fromUtf8(bytes); });
    else
        editor->open([profile = profile_]() -> QCoro::Task<quillet::QuilletDocument> {
            QCoro::Task<QString> locating = bind::profiles::filePath(profile);
            const QString path = co_await locating;
            QCoro::Task<quillet::QuilletDocument> opening = editor::openEditorFile(path);
            co_return co_await opening;
        });
    // The callbacks stay with the editor, which need not go away with this page, hence the weak
    // pointer.
    const QPointer<ProfileEditor> self(this);
    editor->onSave = [self](QString, editor::EditorContent content) -> QCoro::Task<void> {
        QCoro::Task<QByteArray> reading = content.readBytes();
        const QByteArray bytes = co_await reading;
        if (!self)
            co_return;
        QCoro::Task<void> accepting = self->acceptEdited(bytes);
        co_await accepting;
    };
    editor->onPop = [self](QString title, editor::EditorContent content) -> QCoro::Task<bool> {
        QCoro::Task<bool> asking = bind::profiles::ask(currentAppLocalizations().hasCacheChange(), title);
        const bool keep = co_await asking;
        // Declining lets the editor close and drops its changes; pending_ is not touched.
        if (!keep)
            co_return true;
        QCoro::Task<QByteArray> reading = content.readBytes();
        const QByteArray bytes = co_await reading;
        // Stays: a valid content closes the editor through fileEdited.
        if (self) {
            QCoro::Task<void> accepting = self->acceptEdited(bytes);
            co_await accepting;
        }
        co_return false;
    };
}

QCoro::Task<void> ProfileEditor::acceptEdited(QByteArray bytes) {
    const std::shared_ptr<bool> alive = alive_;
    QCoro::Task<bool> checking = bind::profiles::checkEdited(bytes);
    const bool accepted = co_await checking;
    // Refused text leaves pending_ unchanged and emits nothing, so the editor stays open on it.
    if (!*alive || !accepted)
        co_return;
    setPending(std::move(bytes));
    emit fileEdited();
}

void ProfileEditor::closed() { bind::profiles::autoApply(); }

} // namespace veltrin::views
