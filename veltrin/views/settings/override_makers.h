/*
 * Turns a section's typed getters and setters into fields and targets. A field maker wraps the
 * setter in an adapter from QVariant to the type that setter takes, then adds the limits, check or
 * choices of its kind. Setters take the record by const reference and return the changed one, so a
 * field's write can run inside a target's update function. The two target makers only fix the
 * stored type and the target kind; overrideTargetOver does the composing.
 */
#pragma once

// The pieces every section's description is made of: one field per kind
// over a reader and a writer of the section record, and a profile target.
// Only the sections' own sources include this.

#include "veltrin/common/enum_support.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/views/settings/override_sections.h"

namespace veltrin::settings_views::makers {

inline QString sectionText(const char *key, const QVariantList &args = {}) {
    return forms::formText(QString::fromLatin1(key), args);
}

template <typename Model, typename Get, typename Set>
OverrideField<Model> valueField(OverrideFieldKind kind, Get get, Set set) {
    OverrideField<Model> field;
    field.kind = kind;
    // The variant gets the getter's own return type, so that type decides what code testing
    // typeId() sees.
    field.read = [get](const Model &model) { return QVariant::fromValue(get(model)); };
    // Stored as it stands, so the setter passed here must already accept a QVariant; the makers
    // below wrap theirs first.
    field.write = set;
    return field;
}

template <typename Model, typename Get, typename Set> OverrideField<Model> toggle(Get get, Set set) {
    return valueField<Model>(OverrideFieldKind::Toggle, get,
                             [set](const Model &model, const QVariant &value) { return set(model, value.toBool()); });
}

template <typename Model, typename Get, typename Set>
OverrideField<Model> list(Get get, Set set, int maxLength, forms::Validators::Kind check = forms::Validators::None) {
    OverrideField<Model> field =
        valueField<Model>(OverrideFieldKind::List, get, [set](const Model &model, const QVariant &value) {
            return set(model, value.toStringList());
        });
    field.maxLength = maxLength;
    field.check = check;
    return field;
}

template <typename Model, typename Get, typename Set>
OverrideField<Model> text(Get get, Set set, int maxLength, forms::Validators::Kind check = forms::Validators::None) {
    OverrideField<Model> field =
        valueField<Model>(OverrideFieldKind::Text, get,
                          [set](const Model &model, const QVariant &value) { return set(model, value.toString()); });
    field.maxLength = maxLength;
    field.check = check;
    return field;
}

template <typename Model, typename Get, typename Set>
OverrideField<Model> number(Get get, Set set, qint64 min, qint64 max, int maxLength) {
    // Text that is no number converts to 0 and the range is not applied here, so both must be
    // checked before the write; the row's validate in SpecEditor::schema does this.
    OverrideField<Model> field =
        valueField<Model>(OverrideFieldKind::Number, get,
                          [set](const Model &model, const QVariant &value) { return set(model, value.toLongLong()); });
    field.min = min;
    field.max = max;
    field.maxLength = maxLength;
    return field;
}

// One of an enumeration's values (or of fixed texts), chosen by its wire
// name, shown through `labelOf` (the wire name itself when absent).
template <typename Model, typename Value, typename Get, typename Set>
OverrideField<Model> options(Get get, Set set, const QList<Value> &choices,
                             std::function<QString(const QVariant &)> labelOf = {}) {
    OverrideField<Model> field;
    field.kind = OverrideFieldKind::Options;
    if constexpr (Enumeration<Value>) {
        // Enumeration values travel as wire names, so the read value, the choices and the written
        // value are all texts that compare directly.
        field.read = [get](const Model &model) { return QVariant(wireName(get(model))); };
        field.write = [set](const Model &model, const QVariant &value) {
            // A name that matches no enumeration value leaves the record as it was instead of
            // falling back to some default choice.
            const std::optional<Value> chosen = enumFromWire<Value>(value.toString());
            return chosen ? set(model, *chosen) : model;
        };
        for (Value choice : choices)
            field.options.append(wireName(choice));
    } else {
        field.read = [get](const Model &model) { return QVariant(get(model)); };
        field.write = [set](const Model &model, const QVariant &value) { return set(model, value.toString()); };
        for (const Value &choice : choices)
            field.options.append(choice);
    }
    // Filled in either way, so an options field made here can have its labelOf called without a
    // test.
    field.labelOf = labelOf ? std::move(labelOf) : [](const QVariant &value) { return value.toString(); };
    return field;
}

template <OverrideKey Key, typename Model>
OverrideTarget<Key, Model>
profileTarget(const ProfileOverridesStore &store,
              std::function<OverrideRecord<Key, Model>(const ProfileOverrides &)> read,
              std::function<ProfileOverrides(const ProfileOverrides &, const OverrideRecord<Key, Model> &)> write,
              QString description = sectionText("profileSettingsDesc")) {
    // The store's two functions are copied into the target, so the target does not depend on
    // `store` outliving this call.
    return overrideTargetOver<Key, Model, ProfileOverrides>(OverrideTargetKind::Profile, store.current, store.update,
                                                            std::move(read), std::move(write), std::move(description));
}

template <OverrideKey Key, typename Model>
OverrideTarget<Key, Model>
patchTarget(const PatchStore &store, std::function<OverrideRecord<Key, Model>(const PatchClashConfig &)> read,
            std::function<PatchClashConfig(const PatchClashConfig &, const OverrideRecord<Key, Model> &)> write,
            QString description) {
    return overrideTargetOver<Key, Model, PatchClashConfig>(OverrideTargetKind::Patch, store.current, store.update,
                                                            std::move(read), std::move(write), std::move(description));
}

} // namespace veltrin::settings_views::makers
