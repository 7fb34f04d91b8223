/*
 * Holds the QML-facing models for the rule form, the preset choice and a row's look. Each keeps
 * its inputs as QML gave them and leaves the rule logic to the functions of rule_entries.h. The
 * form and the look recompute everything from those inputs when a setter runs, then emit one
 * signal for all their properties.
 */
#include "veltrin/views/rules/rule_pages.h"

#include "veltrin/common/snowflake.h"
#include "veltrin/forms/value_field_source.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/rules/rule_entries.h"

namespace veltrin::rule_views {

// Builds an adding form at once, so form() is never null, even before any property is set.
RuleFormPage::RuleFormPage(QObject *parent) : QObject(parent) { rebuild(); }

RuleFormPage::~RuleFormPage() = default;

// Always rebuilds, and the new draft starts from the rule, so input typed so far is dropped.
void RuleFormPage::setRule(const QVariant &rule) {
    rule_ = rule;
    rebuild();
}

void RuleFormPage::setTargets(const QStringList &targets) {
    // An unchanged list must not rebuild, or it would throw away the user's draft.
    if (targets == targets_)
        return;
    targets_ = targets;
    rebuild();
}

void RuleFormPage::setMoreTargets(const QStringList &targets) {
    if (targets == moreTargets_)
        return;
    moreTargets_ = targets;
    rebuild();
}

void RuleFormPage::rebuild() {
    const std::optional<Rule> edited = ruleFromVariant(rule_);
    const QVariantMap values = ruleFormValues(edited);
    auto *source = new forms::ValueFieldSource(values, this);
    auto *form = new forms::FormModel(
        ruleFormSchema(values.value(QString::fromUtf16(kTargetKey)).toString(), targets_, moreTargets_), source,
        forms::FormModel::Mode::Draft, this);
    // Deletion waits for the event loop because QML may still be using the old form until
    // formChanged reaches it. The form is queued before the source it was built on.
    if (form_)
        form_->deleteLater();
    if (source_)
        source_->deleteLater();
    source_ = source;
    form_ = form;
    // Emitted after both pointers are replaced, so listeners read the new form.
    emit formChanged();
}

QVariant RuleFormPage::submit() {
    if (!form_->submit())
        return QVariant();
    QVariantMap values;
    for (const char16_t *key : {kActionKey, kContentKey, kTargetKey, kNoResolveKey, kSourceKey}) {
        const QString name = QString::fromUtf16(key);
        values.insert(name, form_->valueOf(name));
    }
    // An id is drawn on every submit, but ruleOfForm uses it only when no rule is being edited.
    return ruleVariant(ruleOfForm(ruleFromVariant(rule_), values, snowflake().id()));
}

QVariantList RulePresetChoice::presets() const {
    QVariantList out;
    for (RulePreset preset : rulePresets()) {
        out.append(QVariantMap{
            {QStringLiteral("value"), int(preset)},
            {QStringLiteral("label"), forms::formText(rulePresetLabelKey(preset))},
            {QStringLiteral("glyph"), rulePresetGlyph(preset)},
            {QStringLiteral("lines"), rulePresetLines(preset)},
        });
    }
    return out;
}

QList<int> RulePresetChoice::chosen() const {
    QList<int> out;
    // Goes through rulePresets() for a stable order; a number that is no preset stays out of the
    // result.
    for (RulePreset preset : rulePresets())
        if (chosen_.contains(int(preset)))
            out.append(int(preset));
    return out;
}

void RulePresetChoice::toggle(int preset) {
    // remove() tells whether the preset was there, so one call both tests and clears it.
    if (!chosen_.remove(preset))
        chosen_.insert(preset);
    emit chosenChanged();
}

QVariant RulePresetChoice::rules() const {
    QSet<RulePreset> chosen;
    for (int preset : chosen_)
        chosen.insert(RulePreset(preset));
    return rulesVariant(rulePresetRules(chosen));
}

RuleLook::RuleLook(QObject *parent) : QObject(parent) { update(); }

void RuleLook::setRule(const QVariant &rule) {
    rule_ = rule;
    update();
}

void RuleLook::setIssue(const QVariant &issue) {
    issue_ = issue;
    update();
}

void RuleLook::setMatchTargetAllowed(bool allowed) {
    matchTargetAllowed_ = allowed;
    update();
}

void RuleLook::setKnownTargets(const QStringList &targets) {
    knownTargets_ = targets;
    update();
}

void RuleLook::update() {
    const Rule rule = ruleFromVariant(rule_).value_or(Rule::init());
    // Null and empty differ here: null means the list has no issue function, an empty text that
    // the function found nothing.
    const std::optional<QString> answer =
        issue_.isNull() || !issue_.isValid() ? std::nullopt : std::optional<QString>(issue_.toString());
    const RuleValidity validity =
        ruleValidity(rule, answer, matchTargetAllowed_, QSet<QString>(knownTargets_.begin(), knownTargets_.end()));
    identifier_ = enumName(rule.ruleAction());
    payload_ = rule.payloadField().value_or(QString());
    target_ = ruleRowTarget(rule, matchTargetAllowed_);
    // The number is read in QML as RuleLook::Tone, so that enum and RuleTone must keep the same
    // order, from success at 0 to error at 3.
    tone_ = int(validity.tone);
    invalid_ = validity.invalid;
    message_ = validity.message;
    emit changed();
}

} // namespace veltrin::rule_views
