/*
 * Describes the proxies page's options as form data and hands that data to a live form model. Each
 * field's key is one shared prefix plus a field name, and the icon row uses the same prefix to
 * look up the type row's value, so those two keys must stay in step. The managed keys are read
 * back from the schema, so a row added there joins the key list too.
 */
#include "veltrin/views/proxies/proxies_setting.h"

#include "veltrin/forms/form_model.h"
#include "veltrin/forms/settings_field_source.h"

namespace veltrin::views {

namespace {

using forms::FieldChoice;
using forms::FieldKind;
using forms::FieldSpec;
using forms::FormView;

const QString kStyleCell = QStringLiteral("proxiesStyleSetting.");

// Each pair holds the option's value first and its label key second.
QList<FieldChoice> choices(std::initializer_list<std::pair<const char *, const char *>> values) {
    QList<FieldChoice> out;
    for (const auto &[value, labelKey] : values)
        out.append({QString::fromLatin1(value), QString::fromLatin1(labelKey), {}});
    return out;
}

FieldSpec option(const char *field, const char *labelKey, const char *managedKey, QList<FieldChoice> values) {
    return {.key = kStyleCell + QLatin1String(field),
            .kind = FieldKind::Options,
            .labelKey = QString::fromLatin1(labelKey),
            .choices = std::move(values),
            .managedKey = QString::fromLatin1(managedKey)};
}

} // namespace

forms::FormSchema proxiesSettingSchema() {
    // Built apart from the other rows because option() takes no visibility rule; it is moved into
    // its place in the list below.
    FieldSpec iconStyle =
        option("iconStyle", "iconStyle", "view.proxies.icon",
               choices({{"filled", "iconStyleFilled"}, {"plain", "iconStylePlain"}, {"hidden", "iconStyleHidden"}}));
    // Group icons show only in the list style.
    iconStyle.shown = [](const FormView &form) {
        return form.valueOf(kStyleCell + QLatin1String("type")).toString() == QLatin1String("list");
    };
    forms::FormSchema schema;
    schema.fields = {
        option("type", "style", "view.proxies.type", choices({{"tab", "tab"}, {"list", "list"}})),
        option("sortType", "sort", "view.proxies.sort",
               choices({{"none", "defaultText"}, {"delay", "delay"}, {"name", "name"}})),
        option("layout", "layout", "view.proxies.layout",
               choices({{"loose", "loose"}, {"standard", "standard"}, {"tight", "tight"}})),
        option("cardType", "size", "view.proxies.card",
               choices({{"loose", "loose"}, {"standard", "standard"}, {"compact", "compact"}, {"oneline", "oneline"}})),
        std::move(iconStyle),
        {.key = kStyleCell + QLatin1String("hideTimeoutProxies"),
         .kind = FieldKind::Toggle,
         .labelKey = QStringLiteral("hideTimeoutProxies"),
         .section = QStringLiteral("filter"),
         .managedKey = QStringLiteral("view.proxies.hidetimeout")},
    };
    // The timeout toggle is the row placed in the "filter" section, so its description stands
    // under that group and other sections get an empty footer.
    schema.footer = [](const QString &section, const FormView &) {
        return section == QLatin1String("filter") ? forms::formText(QStringLiteral("hideTimeoutProxiesDesc"))
                                                  : QString();
    };
    return schema;
}

QStringList proxiesSettingManagedKeys() {
    QStringList keys;
    // The loop keeps the temporary schema alive because it binds directly to its member; calling a
    // function on that member here could lose this protection.
    for (const FieldSpec &field : proxiesSettingSchema().fields)
        keys.append(field.managedKey);
    return keys;
}

ProxiesSettingForm::ProxiesSettingForm(QObject *parent)
    : QObject(parent), source_(new forms::SettingsFieldSource(this)),
      form_(new forms::FormModel(proxiesSettingSchema(), source_, forms::FormModel::Mode::Live, this)) {}

ProxiesSettingForm::~ProxiesSettingForm() = default;

} // namespace veltrin::views
