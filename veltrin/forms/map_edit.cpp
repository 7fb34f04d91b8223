/*
 * Checks and collects key/value entries, then applies them to a map held in a form's draft. The
 * entry model keeps the typed texts and, for batch input, the last reading of the pasted text;
 * submit() either returns a list of entries or stays open and lets the errors show. The map model
 * keeps no copy of the map: it reads it from the form on each call, changes a local copy and
 * writes that back whole. The list from submit() is what apply() takes, together with the key of
 * the edited entry.
 */
#include "veltrin/forms/map_edit.h"

#include "veltrin/l10n/app_localizations.h"

namespace veltrin::forms {

namespace {

QString s(const char *text) { return QString::fromLatin1(text); }

QVariantMap entryMap(const QString &key, const QString &value) { return {{s("key"), key}, {s("value"), value}}; }

} // namespace

// The entry's own key is skipped by exact comparison even when case is ignored. With own key
// "Host" and taken keys "Host" and "host", typing "HOST" passes over the first and is refused by
// the second.
bool isTakenMapKey(const QString &key, const QStringList &takenKeys, const std::optional<QString> &ownKey,
                   bool ignoreKeyCase) {
    const auto folded = [ignoreKeyCase](const QString &text) { return ignoreKeyCase ? text.toLower() : text; };
    for (const QString &taken : takenKeys) {
        if (ownKey && taken == *ownKey)
            continue;
        if (folded(taken) == folded(key))
            return true;
    }
    return false;
}

// The order of the checks decides which field is marked: with both texts empty only the key is
// reported. The trimmed key is compared because submit() stores it trimmed.
std::optional<MapEntryProblem> mapEntryProblem(const QString &key, const QString &value, const QStringList &takenKeys,
                                               const std::optional<QString> &ownKey, bool ignoreKeyCase) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString trimmedKey = key.trimmed();
    if (trimmedKey.isEmpty())
        return MapEntryProblem{MapEntryField::Key, texts.emptyTip(texts.key())};
    if (isTakenMapKey(trimmedKey, takenKeys, ownKey, ignoreKeyCase))
        return MapEntryProblem{MapEntryField::Key, texts.existsTip(texts.key())};
    if (value.trimmed().isEmpty())
        return MapEntryProblem{MapEntryField::Value, texts.emptyTip(texts.value())};
    return std::nullopt;
}

BatchInput<KeyValue> mapBatchInput(const QStringList &takenKeys, bool ignoreKeyCase, int keyLimit, int valueLimit,
                                   const QString &label, const AppLocalizations &texts) {
    // The parse function copies this set and the limits, so it does not depend on the caller's
    // list. The message function holds a reference to the texts, which must outlive the returned
    // value.
    const QSet<QString> taken(takenKeys.begin(), takenKeys.end());
    return BatchInput<KeyValue>{
        .label = label,
        .tip = texts.batchMapInputTip(),
        .parse = [=](const QString &text) { return parseMapInput(text, taken, ignoreKeyCase, keyLimit, valueLimit); },
        .issueMessage =
            [&texts, keyLimit, valueLimit](const InputIssue &issue) {
                switch (issue.kind) {
                case InputIssueKind::keyTooLong:
                    return texts.maxLengthTip(texts.key(), keyLimit);
                case InputIssueKind::valueTooLong:
                    return texts.maxLengthTip(texts.value(), valueLimit);
                case InputIssueKind::missingValue:
                    return texts.emptyTip(texts.value());
                case InputIssueKind::invalidUrl:
                case InputIssueKind::invalidValue:
                    return texts.urlTip(texts.value());
                }
                return QString();
            },
    };
}

MapEntryFormModel::MapEntryFormModel(QObject *parent) : QObject(parent) {}

// Having a value is what tells editing from adding. A map without a "key" still counts as editing,
// with an empty own key.
std::optional<QString> MapEntryFormModel::ownKey() const {
    if (entry_.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return entry_.toMap().value(s("key")).toString();
}

void MapEntryFormModel::setLabel(const QString &label) {
    if (label == label_)
        return;
    label_ = label;
    emit configChanged();
    emit stateChanged();
}

void MapEntryFormModel::setEntry(const QVariant &entry) {
    // Anything but a map becomes null, which means adding. This happens before the comparison, so
    // one non-map value after another changes nothing and keeps the typed texts.
    const QVariant given = entry.typeId() == QMetaType::QVariantMap ? entry : QVariant();
    if (given == entry_)
        return;
    entry_ = given;
    // The fields start with the edited entry.
    const QVariantMap map = entry_.toMap();
    // A null entry gives an empty map here, so going back to adding empties both fields.
    keyText_ = map.value(s("key")).toString();
    valueText_ = map.value(s("value")).toString();
    // Batch mode exists only for adding; without this an edited entry could open in the batch box.
    if (!adding())
        batch_ = false;
    emit configChanged();
    emit stateChanged();
}

void MapEntryFormModel::setTakenKeys(const QStringList &keys) {
    if (keys == takenKeys_)
        return;
    takenKeys_ = keys;
    // The reading was made against the old keys, so its counts of new and skipped entries would be
    // stale. Without a reading there is nothing to renew.
    if (parsed_)
        parse();
    emit configChanged();
    emit stateChanged();
}

void MapEntryFormModel::setIgnoreKeyCase(bool ignore) {
    if (ignore == ignoreKeyCase_)
        return;
    ignoreKeyCase_ = ignore;
    emit configChanged();
    emit stateChanged();
}

void MapEntryFormModel::setKeyText(const QString &text) {
    if (text == keyText_)
        return;
    keyText_ = text;
    emit stateChanged();
}

void MapEntryFormModel::setValueText(const QString &text) {
    if (text == valueText_)
        return;
    valueText_ = text;
    emit stateChanged();
}

void MapEntryFormModel::setBatchText(const QString &text) {
    // The same text still goes through while there is no reading, so setting an empty text the
    // first time produces one.
    if (text == batchText_ && parsed_)
        return;
    batchText_ = text;
    parse();
    emit stateChanged();
}

// Built anew on each call, so it uses the taken keys, case rule and label of that moment.
BatchInput<KeyValue> MapEntryFormModel::batchInput() const {
    return mapBatchInput(takenKeys_, ignoreKeyCase_, kMapKeyLimit, kMapValueLimit, label_, currentAppLocalizations());
}

void MapEntryFormModel::parse() { parsed_ = batchInput().parse(batchText_); }

QString MapEntryFormModel::title() const {
    const AppLocalizations &texts = currentAppLocalizations();
    if (batch_)
        return texts.batchAdd();
    return adding() ? texts.add() : texts.edit();
}

QString MapEntryFormModel::toggleTooltip() const {
    const AppLocalizations &texts = currentAppLocalizations();
    return batch_ ? texts.singleAdd() : texts.batchAdd();
}

std::optional<MapEntryProblem> MapEntryFormModel::problem() const {
    // Silent until a submit has failed. From then on the texts are checked on every read, so the
    // message goes as soon as the entry is right.
    if (batch_ || !submitted_)
        return std::nullopt;
    return mapEntryProblem(keyText_, valueText_, takenKeys_, ownKey(), ignoreKeyCase_);
}

bool MapEntryFormModel::keyInvalid() const {
    const std::optional<MapEntryProblem> found = problem();
    return found && found->field == MapEntryField::Key;
}

bool MapEntryFormModel::valueInvalid() const {
    const std::optional<MapEntryProblem> found = problem();
    return found && found->field == MapEntryField::Value;
}

QString MapEntryFormModel::error() const {
    if (batch_)
        return batchInput().errorOf(currentAppLocalizations(), parsed_, submitted_).value_or(QString());
    const std::optional<MapEntryProblem> found = problem();
    return found ? found->message : QString();
}

void MapEntryFormModel::toggleBatch() {
    if (!adding())
        return;
    batch_ = !batch_;
    // A failed submit in one mode must not make the other open with its error showing.
    submitted_ = false;
    if (batch_) {
        // Text already in the batch box wins over the single fields. Otherwise key " a " and value
        // "b" become "a b", and an empty part is left out, so a key alone gives "a" with no
        // trailing space.
        if (batchText_.isEmpty()) {
            QStringList parts;
            for (const QString &part : {keyText_.trimmed(), valueText_.trimmed()})
                if (!part.isEmpty())
                    parts.append(part);
            batchText_ = parts.join(u' ');
        }
        parse();
    }
    emit stateChanged();
}

// A batch closes the form only with a reading that has no issues and at least one entry; one issue
// holds back the good lines too.
QVariant MapEntryFormModel::submit() {
    if (batch_) {
        if (parsed_ && parsed_->issues.isEmpty() && !parsed_->entries.isEmpty()) {
            QVariantList out;
            for (const auto &[key, value] : parsed_->entries)
                out.append(entryMap(key, value));
            return out;
        }
    } else if (!mapEntryProblem(keyText_, valueText_, takenKeys_, ownKey(), ignoreKeyCase_)) {
        // A list of one, so apply() gets the same shape from both modes.
        return QVariantList{entryMap(keyText_.trimmed(), valueText_.trimmed())};
    }
    // From here on problem() and the batch's error report; the null result keeps the form open.
    submitted_ = true;
    emit stateChanged();
    return {};
}

MapEditModel::MapEditModel(QObject *parent) : QObject(parent) {}

void MapEditModel::setForm(FormModel *form) {
    if (form == form_)
        return;
    // The old form must stop signalling here, or its edits would announce entries that are no
    // longer shown.
    if (form_)
        disconnect(form_, nullptr, this, nullptr);
    form_ = form;
    if (form_) {
        // The entries live in the draft, so changes made to the form from elsewhere have to be
        // announced as well.
        connect(form_, &FormModel::dataChanged, this, &MapEditModel::entriesChanged);
        connect(form_, &FormModel::changedChanged, this, &MapEditModel::entriesChanged);
    }
    emit formChanged();
    emit entriesChanged();
}

void MapEditModel::setFieldKey(const QString &key) {
    if (key == fieldKey_)
        return;
    fieldKey_ = key;
    emit formChanged();
    emit entriesChanged();
}

// form_ turns null when the form is destroyed; the map is then empty, as with no form set.
QVariantMap MapEditModel::map() const { return form_ ? form_->valueOf(fieldKey_).toMap() : QVariantMap(); }

QVariantList MapEditModel::entries() const {
    QVariantList out;
    const QVariantMap current = map();
    for (auto it = current.cbegin(); it != current.cend(); ++it)
        out.append(entryMap(it.key(), it.value().toString()));
    return out;
}

QStringList MapEditModel::keys() const { return map().keys(); }

// The set may still hold keys removed from the draft by other means; only those in the map are
// returned.
QStringList MapEditModel::selection() const { return selection_.in(keys()); }

void MapEditModel::write(const QVariantMap &next) {
    if (!form_)
        return;
    form_->writeKey(fieldKey_, next);
    // Drops selected keys the new map lacks, such as the old key after a rename. Signals wait
    // until draft and selection agree.
    const bool left = selection_.retain(next.keys());
    emit entriesChanged();
    if (left)
        emit selectionChanged();
}

void MapEditModel::apply(const QString &editedKey, const QVariant &result) {
    const QVariantList given = result.toList();
    if (given.isEmpty())
        return;
    QVariantMap next = map();
    // Removal comes before the inserts: an entry saved under its old key would otherwise be
    // deleted again. Renaming a to b in {a, c} gives {b, c}. An insert under a key already present
    // replaces its value.
    if (!editedKey.isEmpty())
        next.remove(editedKey);
    for (const QVariant &item : given) {
        const QVariantMap entry = item.toMap();
        const QString key = entry.value(s("key")).toString();
        if (!key.isEmpty())
            next.insert(key, entry.value(s("value")).toString());
    }
    write(next);
}

void MapEditModel::toggleSelected(const QString &key) {
    selection_.toggle(key);
    emit selectionChanged();
}

void MapEditModel::toggleSelectAll() {
    selection_.toggleAll(keys());
    emit selectionChanged();
}

void MapEditModel::clearSelection() {
    if (selection_.isEmpty())
        return;
    selection_.clear();
    emit selectionChanged();
}

void MapEditModel::deleteSelected() {
    QVariantMap next = map();
    for (const QString &key : selection_.in(keys()))
        next.remove(key);
    // Cleared before write(), which then finds no key to drop and leaves the selection signal to
    // the line below, so it is sent once.
    selection_.clear();
    write(next);
    emit selectionChanged();
}

void MapEditModel::reset() {
    if (!form_)
        return;
    form_->discard();
    emit entriesChanged();
}

// False without a form.
bool MapEditModel::save() { return form_ && form_->commit(); }

} // namespace veltrin::forms
