#include "veltrin/views/profiles/profile_edit.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/l10n/app_localizations.h"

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
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(profile.autoUpdateDuration()).count();
    return {{kLabel, profile.label()},
            {kUrl, profile.url()},
            {kAgeSecretKey, profile.ageSecretKey()},
            {kAutoUpdate, profile.autoUpdate()},
            {kInterval, QString::number(minutes)},
            {kSendDeviceHeaders, profile.sendDeviceHeaders()}};
}

Profile editedProfile(const Profile &stored, const QVariantMap &values) {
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

ProfileEditor::ProfileEditor(Profile profile, QObject *parent)
    : QObject(parent), profile_(std::move(profile)),
      source_(std::make_unique<ProfileEditSource>(profileEditValues(profile_))),
      form_(std::make_unique<forms::FormModel>(profileEditSchema(profile_.type()), source_.get(),
                                               forms::FormModel::Mode::Draft)) {}

ProfileEditor::~ProfileEditor() = default;

bool ProfileEditor::save() {
    if (form_->busy() || !form_->commit())
        return false;
    const Profile stored = bind::profiles::stored(profile_.id()).value_or(profile_);
    bind::profiles::saveEdited(stored, editedProfile(stored, source_->values()));
    emit saved();
    return true;
}

} // namespace veltrin::views
