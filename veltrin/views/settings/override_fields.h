#pragma once

// One section of the core's configuration (DNS, TUN, sniffer, NTP) edited as
// a set of overridden keys: a key the user adds takes the value edited here,
// a key not added keeps the profile's own value or the default. A section
// is described once, as data: its keys in display order, their labels,
// sections and descriptions, one field per key (what kind of row edits it,
// how it reads and writes the section record, its limits and checks), the
// section's default record and, optionally, its YAML quick edit. Where the
// override lives is the target: the user's global settings patch or one
// profile's overrides. The override screen (override_page.h) draws any
// description; a section adds only its own description (override_sections.h).

#include "quillet/completion/relaxed_yaml.h"
#include "veltrin/config/section_overrides.h"
#include "veltrin/forms/form_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace veltrin::settings_views {

// How a key's value is edited: a switch, one of a list, a whole number or
// a text typed in a dialog, a list of texts or a map of texts on a page of
// its own, or a row of the section's own (a sniffed protocol's page).
enum class OverrideFieldKind { Toggle, Options, Number, Text, List, Map, Custom };

// The field of one key. Values travel as variants: a boolean, a qint64, a
// text, a text list, or whatever a custom field makes of its part.
template <typename Model> struct OverrideField {
    OverrideFieldKind kind = OverrideFieldKind::Toggle;
    std::function<QVariant(const Model &)> read;
    std::function<Model(const Model &, const QVariant &)> write;
    // A custom field's own reset; a value field writes the default's value.
    std::function<Model(const Model &model, const Model &defaults)> resetWith;
    // Options: the choices in order and their texts.
    QVariantList options;
    std::function<QString(const QVariant &)> labelOf;
    // Number: the range (both inclusive); number and text: what may be typed.
    qint64 min = 0;
    qint64 max = 2147483647;
    int maxLength = 10;
    // Text: the typed text's check; list: each item's (forms::Validators).
    forms::Validators::Kind check = forms::Validators::None;

    // A value field reads and writes one value of the record; its row may
    // switch its key off when emptied.
    bool isValueField() const { return kind != OverrideFieldKind::Custom; }
    Model reset(const Model &model, const Model &defaults) const {
        return resetWith ? resetWith(model, defaults) : write(model, read(defaults));
    }
};

// A value that switches its key off when written on a profile: an empty
// text or list (a profile holds no empty override of those).
bool isEmptyOverrideValue(const QVariant &value);

template <OverrideKey Key, typename Model> struct OverrideRecord {
    OrderedSet<Key> keys;
    Model model;
    bool operator==(const OverrideRecord &other) const { return keys == other.keys && model == other.model; }
};

enum class OverrideTargetKind { Patch, Profile };

// Where the override lives. A target reads the current record and replaces
// it by a function of the record current at the moment of the write, so
// rows, the add sheet and the quick edit writing one after another never
// undo each other. A write that changes nothing is dropped by the store.
template <OverrideKey Key, typename Model> struct OverrideTarget {
    using Record = OverrideRecord<Key, Model>;
    OverrideTargetKind kind = OverrideTargetKind::Profile;
    std::function<Record()> current;
    std::function<void(std::function<Record(const Record &)>)> update;
    // The text of the empty state and under the list.
    QString description;

    bool isProfile() const { return kind == OverrideTargetKind::Profile; }
    // The catalogue keys of the empty state's noun and of the add action.
    QString entriesKey() const {
        return isProfile() ? QStringLiteral("settingEntries") : QStringLiteral("overrideEntries");
    }
    QString addEntryKey() const {
        return isProfile() ? QStringLiteral("addSettingEntry") : QStringLiteral("addOverrideEntry");
    }
};

// A target over a store of `Whole` (a profile's overrides, the settings
// patch): `read` and `write` take the section's record out of it and put
// one back, `whole` gives the stored value and `replace` changes it by a
// function of the value current then.
template <OverrideKey Key, typename Model, typename Whole>
OverrideTarget<Key, Model>
overrideTargetOver(OverrideTargetKind kind, std::function<Whole()> whole,
                   std::function<void(std::function<Whole(const Whole &)>)> replace,
                   std::function<OverrideRecord<Key, Model>(const Whole &)> read,
                   std::function<Whole(const Whole &, const OverrideRecord<Key, Model> &)> write, QString description) {
    using Record = OverrideRecord<Key, Model>;
    OverrideTarget<Key, Model> target;
    target.kind = kind;
    target.current = [whole, read] { return read(whole()); };
    target.update = [replace, read, write](std::function<Record(const Record &)> change) {
        replace([read, write, change](const Whole &stored) { return write(stored, change(read(stored))); });
    };
    target.description = std::move(description);
    return target;
}

// The quick edit of a section: its keyed values as YAML and back.
template <OverrideKey Key, typename Model> struct OverrideQuickEdit {
    std::function<QString(const Model &, const OrderedSet<Key> &)> overrideYaml;
    // Throws OverrideFormatError, YamlException or the record reader's error.
    std::function<OverrideRecord<Key, Model>(const Model &, const QString &)> applyOverrideYaml;
    quillet::EditorSchema schema = quillet::EditorSchema::config;
};

template <OverrideKey Key, typename Model> struct OverrideSpec {
    using Record = OverrideRecord<Key, Model>;
    using Field = OverrideField<Model>;

    OverrideTarget<Key, Model> target;
    QString title;
    // The keys offered, in display order.
    QList<Key> values;
    std::function<QString(Key)> label;
    // Empty: the key has none.
    std::function<QString(Key)> description;
    // Empty function: every key in "Options".
    std::function<QString(Key)> sectionOf;
    std::function<Field(Key)> fieldOf;
    Model defaults;
    // The empty state's picture (a glyph name).
    QString illustration;
    std::optional<OverrideQuickEdit<Key, Model>> quickEdit;

    QString sectionTitleOf(Key key) const;
    // The offered keys among `keys`, in `values` order.
    QList<Key> activeKeys(const OrderedSet<Key> &keys) const;
    bool isEmpty(const Record &record) const { return activeKeys(record.keys).isEmpty(); }
    bool canAdd(const Record &record) const { return activeKeys(record.keys).size() < values.size(); }
    // The given keys grouped by section: sections in the order of their
    // first key, keys in their order.
    QList<std::pair<QString, QList<Key>>> sectionsOf(const QList<Key> &keys) const;
    // The descriptions of the given keys that have one, one per line.
    QString footerOf(const QList<Key> &keys) const;
    // Each key reset to its default, then taken out of the set: a key
    // switched off and on again starts from the default.
    Record withoutKeys(const Record &record, const QList<Key> &keys) const;
    // The key appended, its value the default whatever the model held.
    Record withKey(const Record &record, Key key) const;
    // A row's write: `value` through the key's field; on a profile a value
    // field's empty text or list switches the key off instead.
    Record withValue(const Record &record, Key key, const QVariant &value) const;
    // The quick edit's text of a record: its keyed, non-empty values.
    QString quickEditText(const Record &record) const;
    // The record after the user changed the quick edit's `initialText` to
    // `text`: the text's keys in its order, then the keys switched on with
    // an empty value (which the initial text never showed); keys the
    // initial text showed and the edit deleted or emptied are switched off.
    // Loose YAML is mended against the section's schema before it fails.
    // Throws what the section's reader throws.
    Record applyQuickEdit(const Record &record, const QString &initialText, const QString &text) const;
};

QString defaultOverrideSection();

template <OverrideKey Key, typename Model> QString OverrideSpec<Key, Model>::sectionTitleOf(Key key) const {
    return sectionOf ? sectionOf(key) : defaultOverrideSection();
}

template <OverrideKey Key, typename Model>
QList<Key> OverrideSpec<Key, Model>::activeKeys(const OrderedSet<Key> &keys) const {
    QList<Key> active;
    for (Key key : values)
        if (keys.contains(key))
            active.append(key);
    return active;
}

template <OverrideKey Key, typename Model>
QList<std::pair<QString, QList<Key>>> OverrideSpec<Key, Model>::sectionsOf(const QList<Key> &keys) const {
    QList<std::pair<QString, QList<Key>>> sections;
    for (Key key : keys) {
        const QString title = sectionTitleOf(key);
        auto at = std::find_if(sections.begin(), sections.end(), [&](const auto &s) { return s.first == title; });
        if (at == sections.end())
            sections.append({title, {key}});
        else
            at->second.append(key);
    }
    return sections;
}

template <OverrideKey Key, typename Model> QString OverrideSpec<Key, Model>::footerOf(const QList<Key> &keys) const {
    QStringList lines;
    for (Key key : keys) {
        const QString text = description ? description(key) : QString();
        if (!text.isEmpty())
            lines.append(text);
    }
    return lines.join(u'\n');
}

template <OverrideKey Key, typename Model>
auto OverrideSpec<Key, Model>::withoutKeys(const Record &record, const QList<Key> &keys) const -> Record {
    Record out = record;
    for (Key key : keys)
        out.model = fieldOf(key).reset(out.model, defaults);
    for (Key key : keys)
        out.keys = out.keys.removed(key);
    return out;
}

template <OverrideKey Key, typename Model>
auto OverrideSpec<Key, Model>::withKey(const Record &record, Key key) const -> Record {
    return Record{record.keys.inserted(key), fieldOf(key).reset(record.model, defaults)};
}

template <OverrideKey Key, typename Model>
auto OverrideSpec<Key, Model>::withValue(const Record &record, Key key, const QVariant &value) const -> Record {
    const Field field = fieldOf(key);
    if (target.isProfile() && field.isValueField() && isEmptyOverrideValue(value))
        return withoutKeys(record, {key});
    return Record{record.keys, field.write(record.model, value)};
}

template <OverrideKey Key, typename Model> QString OverrideSpec<Key, Model>::quickEditText(const Record &record) const {
    return quickEdit ? quickEdit->overrideYaml(record.model, record.keys) : QString();
}

template <OverrideKey Key, typename Model>
auto OverrideSpec<Key, Model>::applyQuickEdit(const Record &record, const QString &initialText,
                                              const QString &text) const -> Record {
    const OverrideQuickEdit<Key, Model> &edit = *quickEdit;
    const OrderedSet<Key> initialKeys = edit.applyOverrideYaml(record.model, initialText).keys;
    const Record parsed = quillet::readRelaxed(
        text, edit.schema, [&](const QString &typed) { return edit.applyOverrideYaml(record.model, typed); });
    const OrderedSet<Key> surviving =
        edit.applyOverrideYaml(parsed.model, edit.overrideYaml(parsed.model, parsed.keys)).keys;
    OrderedSet<Key> keys = parsed.keys;
    for (Key key : record.keys)
        if (!initialKeys.contains(key))
            keys = keys.inserted(key);
    QList<Key> dropped;
    for (Key key : initialKeys)
        if (!surviving.contains(key))
            dropped.append(key);
    return withoutKeys(Record{keys, parsed.model}, dropped);
}

} // namespace veltrin::settings_views
