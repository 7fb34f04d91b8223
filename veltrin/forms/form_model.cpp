/*
 * Turns a table of field descriptions into list rows and carries edits back to the source. A
 * refresh works out which fields show, inserts and removes rows to match, and rebuilds each row's
 * cached state, announcing the rows that differ; data() answers from that cache and the field
 * table. The source's changes and a newly loaded language both lead to a refresh. In Draft mode
 * edits stay in `drafts_` until commit() checks them and hands them over in one write; otherwise
 * writeKey() checks a value and passes it on at once.
 */
#include "veltrin/forms/form_model.h"

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/message_lookup.h"

namespace veltrin::forms {

// A key the catalogue does not know comes back unchanged as the text.
QString formText(const QString &key, const QVariantList &args) {
    const int index = l10n::englishIndexOf(key);
    return index < 0 ? key : l10n::lookupMessage(index, args);
}

QString FormKit::batchFooter(const QString &text, bool parsed, int toAdd, int skipped) {
    if (!parsed || text.trimmed().isEmpty())
        return {};
    return formText(QStringLiteral("batchPreviewTip"), {toAdd, skipped});
}

namespace {

// A secret is shown as this mask whatever its length; an empty one as nothing.
QString secretText(const QString &value) { return value.isEmpty() ? QString() : QStringLiteral("••••••••"); }

// "None", "1 item", "5 items".
QString countText(qsizetype count) {
    const AppLocalizations &texts = currentAppLocalizations();
    return count == 0 ? texts.none() : texts.itemsCount(count);
}

// The catalogue key wins over the fixed label, and the value's own text is the last resort.
QString choiceLabel(const FieldChoice &choice) {
    if (!choice.labelKey.isEmpty())
        return formText(choice.labelKey);
    return choice.label.isEmpty() ? choice.value.toString() : choice.label;
}

// A map does not read as a list, so it has to be counted through its own type.
qsizetype countOf(const QVariant &value) {
    if (value.typeId() == QMetaType::QVariantMap)
        return value.toMap().size();
    return value.toList().size();
}

} // namespace

// The order of the cases matters. A secret is masked before the field's own text function could
// run, and a switch or an action without such a function shows nothing, where the later fallback
// would print the raw value, such as "true".
QString fieldValueText(const FieldSpec &field, const QVariant &value) {
    const QString text = value.isNull() ? QString() : value.toString();
    switch (field.kind) {
    case FieldKind::Secret:
        // Never the value, whatever the field's own text would say.
        return secretText(text);
    case FieldKind::Toggle:
    case FieldKind::Action:
        return field.valueText ? field.valueText(value) : QString();
    default:
        break;
    }
    if (field.valueText)
        return field.valueText(value);
    switch (field.kind) {
    case FieldKind::Options:
        for (const FieldChoice &choice : field.choices)
            if (choice.value == value)
                return choiceLabel(choice);
        // A value that matches none of the fixed choices is shown as it is.
        return text;
    case FieldKind::List:
    case FieldKind::Map:
        return countText(countOf(value));
    default:
        return text;
    }
}

// Number, Text and Secret share the default case: typed in place they need no input row of their
// own kind and count as tap rows.
int fieldRowKind(const FieldSpec &field) {
    switch (field.kind) {
    case FieldKind::Toggle:
        return FormModel::ToggleRow;
    case FieldKind::Options:
        return FormModel::OptionsRow;
    case FieldKind::List:
    case FieldKind::Map:
    case FieldKind::Picker:
        return FormModel::OpenRow;
    case FieldKind::Action:
        return field.opens ? FormModel::OpenRow : FormModel::TapRow;
    default:
        return field.inPlace ? FormModel::TapRow : FormModel::InputRow;
    }
}

FormModel::FormModel(FormSchema schema, FieldSource *source, Mode mode, QObject *parent)
    : QAbstractListModel(parent), schema_(std::move(schema)), source_(source), mode_(mode),
      checking_(schema_.checksAtOnce) {
    QStringList managed;
    for (int i = 0; i < schema_.fields.size(); ++i) {
        // Maps a key to its place in the schema, not to a row; hidden fields are found through it
        // too. If a key occurs twice, the last field wins.
        fieldIndex_.insert(schema_.fields[i].key, i);
        // A managed key given in the table takes precedence; the source is asked only when there
        // is none.
        if (schema_.fields[i].managedKey.isEmpty() && source_)
            schema_.fields[i].managedKey = source_->managedKeyOf(schema_.fields[i].key);
        if (!schema_.fields[i].managedKey.isEmpty())
            managed.append(schema_.fields[i].managedKey);
    }
    if (source_) {
        source_->watchLocks(managed);
        connect(source_, &FieldSource::changed, this, &FormModel::refresh);
        // Draft mode remembers the values the form was opened with, and changed() compares against
        // these rather than the source's later values. Actions have no value to remember.
        if (mode_ == Mode::Draft)
            for (const FieldSpec &field : schema_.fields)
                if (field.kind != FieldKind::Action)
                    origin_.insert(field.key, source_->value(field.key));
    }
    // Titles, sections and texts follow the language.
    connect(&l10n::localeNotifier(), &l10n::LocaleNotifier::localeLoaded, this, [this] {
        refresh();
        // Titles, descriptions and hints are worded in data() and are not part of the compared row
        // state, so refresh() alone would not announce their new language. Hence every row is
        // announced here.
        if (!rows_.isEmpty())
            emit dataChanged(index(0), index(int(rows_.size()) - 1));
    });
    refresh();
}

FormModel::~FormModel() = default;

int FormModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QHash<int, QByteArray> FormModel::roleNames() const {
    return {{KeyRole, "key"},
            {KindRole, "kind"},
            {SectionRole, "section"},
            {TitleRole, "title"},
            {DescriptionRole, "description"},
            {ValueTextRole, "valueText"},
            {ValueRole, "value"},
            {CheckedRole, "checked"},
            {HintRole, "hint"},
            {InvalidRole, "invalid"},
            {ErrorRole, "error"},
            {LockedRole, "locked"},
            {ManagedKeyRole, "managedKey"},
            {RemovableRole, "removable"},
            {DestructiveRole, "destructive"},
            {PositionRole, "position"},
            {FooterRole, "footer"},
            {ChoicesRole, "choices"},
            {MaxLengthRole, "maxLength"},
            {DigitsOnlyRole, "digitsOnly"},
            {InPlaceRole, "inPlace"},
            {SecretRole, "secret"},
            {ChoiceValuesRole, "choiceValues"},
            {ChoiceIndexRole, "choiceIndex"},
            {RowKindRole, "rowKind"},
            {SubtitleRole, "subtitle"}};
}

QString FormModel::titleOf(const FieldSpec &field) const {
    return field.labelKey.isEmpty() ? field.label : formText(field.labelKey);
}

QVariant FormModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const FieldSpec &field = fieldAt(index.row());
    // `rows_` and `states_` run in parallel: the same row number gives the shown field and its
    // cached state.
    const RowState &state = states_[index.row()];
    switch (role) {
    case KeyRole:
        return field.key;
    case KindRole:
        return int(field.kind);
    case SectionRole:
        // The key: the list words it, so a header follows the language.
        return field.section;
    case Qt::DisplayRole:
    case TitleRole:
        return titleOf(field);
    case DescriptionRole:
        return field.descriptionKey.isEmpty() ? QString() : formText(field.descriptionKey);
    case ValueTextRole:
        return state.valueText;
    case ValueRole:
        // A secret's value stays in the model: a field edits it, no text shows it.
        return state.value;
    case CheckedRole:
        // Without `isOn`, a value other than `onValue` shows as off, a missing one included,
        // unless `onValue` itself is null.
        return field.kind == FieldKind::Toggle && (field.isOn ? field.isOn(state.value) : state.value == field.onValue);
    case HintRole:
        return field.hintKey.isEmpty() ? field.hint : formText(field.hintKey);
    case InvalidRole:
        return !state.error.isEmpty();
    case ErrorRole:
        return state.error;
    case LockedRole:
        return state.locked;
    case ManagedKeyRole:
        return field.managedKey;
    case RemovableRole:
        return field.removable;
    case DestructiveRole:
        return field.destructive;
    case PositionRole:
        return state.position;
    case FooterRole:
        return state.footer;
    case ChoicesRole:
        return state.choices;
    case MaxLengthRole:
        return field.maxLength;
    case DigitsOnlyRole:
        return field.input == InputPolicy::Digits;
    case InPlaceRole:
        return field.inPlace;
    case SecretRole:
        return field.kind == FieldKind::Secret;
    case ChoiceValuesRole:
        return state.choiceValues;
    case ChoiceIndexRole:
        return state.choiceIndex;
    case RowKindRole:
        return fieldRowKind(field);
    case SubtitleRole:
        // Options show their value at the end; a field typed in place holds it.
        return field.kind == FieldKind::Options || field.inPlace ? QString() : state.valueText;
    default:
        return {};
    }
}

QVariant FormModel::valueOf(const QString &key) const {
    const int at = fieldIndex_.value(key, -1);
    // A draft hides the stored value only while its field is unlocked. Once locked, the field
    // reads from the source again, but the draft is kept and returns if the lock goes.
    if (mode_ == Mode::Draft && drafts_.contains(key) && !(at >= 0 && lockedOf(key)))
        return drafts_.value(key);
    return source_ ? source_->value(key) : QVariant();
}

// Unknown keys, fields without a managed key and forms without a source count as unlocked.
bool FormModel::lockedOf(const QString &key) const {
    const int at = fieldIndex_.value(key, -1);
    if (at < 0 || !source_)
        return false;
    const QString &managed = schema_.fields[at].managedKey;
    return !managed.isEmpty() && source_->locked(managed);
}

bool FormModel::changed() const {
    // Undoing an edit by hand clears the change: opened with 5, a draft of 7 counts, a later draft
    // of 5 does not. Drafts of locked fields are left out.
    for (auto it = drafts_.cbegin(); it != drafts_.cend(); ++it)
        if (!lockedOf(it.key()) && it.value() != origin_.value(it.key()))
            return true;
    return false;
}

void FormModel::setBusy(bool busy) {
    if (busy == busy_)
        return;
    busy_ = busy;
    emit busyChanged();
}

QVariant FormModel::fieldOf(const QString &key) const {
    const int at = fieldIndex_.value(key, -1);
    if (at < 0)
        return {};
    const FieldSpec &field = schema_.fields[at];
    const QVariant value = valueOf(key);
    return QVariantMap{{QStringLiteral("title"), titleOf(field)},
                       {QStringLiteral("value"), value.isNull() ? QString() : value.toString()},
                       {QStringLiteral("maxLength"), field.maxLength > 0 ? field.maxLength : 32767},
                       {QStringLiteral("secret"), field.kind == FieldKind::Secret},
                       {QStringLiteral("resetValue"), field.resetValue}};
}

// Gives -1 both for an unknown key and for a field that is hidden at the moment.
int FormModel::rowOf(const QString &key) const {
    const int at = fieldIndex_.value(key, -1);
    return at < 0 ? -1 : int(rows_.indexOf(at));
}

// An empty text means no problem, here and in the row state's `error`.
QString FormModel::problemOf(const FieldSpec &field) const {
    if (!field.validate)
        return {};
    return field.validate(valueOf(field.key), *this).value_or(QString());
}

std::optional<std::pair<QString, QString>> FormModel::firstProblem() const {
    // Goes through the shown rows only, so a hidden field is never reported.
    for (int field : rows_) {
        const QString problem = problemOf(schema_.fields[field]);
        if (!problem.isEmpty())
            return std::make_pair(schema_.fields[field].key, problem);
    }
    return std::nullopt;
}

FormModel::RowState FormModel::stateOf(int fieldAt, int position, const QString &footer, const QString &problem) const {
    const FieldSpec &field = schema_.fields[fieldAt];
    RowState state;
    if (field.kind != FieldKind::Action) {
        state.value = valueOf(field.key);
        // An absent optional reads as null of any type: one null for all.
        if (state.value.isNull())
            state.value = QVariant();
    }
    state.valueText = fieldValueText(field, state.value);
    state.locked = lockedOf(field.key);
    state.error = problem;
    state.position = position;
    state.footer = footer;
    if (field.kind == FieldKind::Options) {
        const QList<FieldChoice> choices = field.choicesOf ? field.choicesOf(*this) : field.choices;
        for (const FieldChoice &choice : choices) {
            // The index is the list's size before this choice is appended: a match on the third
            // choice finds two labels and gives 2. If several choices equal the value, the last
            // one counts.
            if (choice.value == state.value)
                state.choiceIndex = int(state.choices.size());
            state.choices.append(choiceLabel(choice));
            state.choiceValues.append(choice.value);
        }
    }
    return state;
}

void FormModel::refresh() {
    // A value read for the first time may report itself while it is read:
    // one more pass then, never a nested one.
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the pass, so that a request arriving during it is still seen by the
        // loop's test.
        refreshAgain_ = false;
        refreshOnce();
    } while (refreshAgain_);
    refreshing_ = false;
}

void FormModel::refreshOnce() {
    // Which fields show now, in schema order.
    QList<int> next;
    for (int i = 0; i < schema_.fields.size(); ++i)
        if (!schema_.fields[i].shown || schema_.fields[i].shown(*this))
            next.append(i);

    // Both lists follow the schema's order: one walk turns the old rows
    // into the new ones, a removal or an insertion at a time.
    qsizetype row = 0;
    qsizetype j = 0;
    while (row < rows_.size() || j < next.size()) {
        // Both lists hold ascending schema indexes, which the comparison below relies on. For old
        // rows 0, 2, 3 and new rows 0, 1, 3: 0 matches, 1 is inserted before 2, 2 is removed since
        // it is less than 3, and 3 matches.
        if (row < rows_.size() && j < next.size() && rows_[row] == next[j]) {
            ++row;
            ++j;
        } else if (row < rows_.size() && (j >= next.size() || rows_[row] < next[j])) {
            // Each change sits between its begin and end calls, with `rows_` and `states_` changed
            // together, so a view that reads data in between steps finds both lists in line.
            beginRemoveRows(QModelIndex(), int(row), int(row));
            rows_.removeAt(row);
            states_.removeAt(row);
            endRemoveRows();
        } else {
            beginInsertRows(QModelIndex(), int(row), int(row));
            rows_.insert(row, next[j]);
            // The position -1 is a placeholder. The loop below works out 0 to 3, so an inserted
            // row always differs there and gets its full state.
            states_.insert(row, stateOf(next[j], -1, QString(), QString()));
            endInsertRows();
            ++row;
            ++j;
        }
    }
    if (states_.size() != rows_.size())
        states_.resize(rows_.size());

    QString firstError;
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        const FieldSpec &field = schema_.fields[rows_[i]];
        // Neighbours are compared among the shown rows, so hiding the first field of a section
        // makes the next one its first.
        const bool first = i == 0 || schema_.fields[rows_[i - 1]].section != field.section;
        const bool last = i + 1 == rows_.size() || schema_.fields[rows_[i + 1]].section != field.section;
        // 0 is the first row of a section, 1 a middle one, 2 the last and 3 a row that stands
        // alone. Sections a, a, b give 0, 2, 3.
        const int position = first && last ? 3 : first ? 0 : last ? 2 : 1;
        const QString footer = last && schema_.footer ? schema_.footer(field.section, *this) : QString();
        // Before checking starts, rows carry no error, so an untouched form does not open with
        // complaints.
        const QString problem = checking_ ? problemOf(field) : QString();
        if (firstError.isEmpty())
            firstError = problem;
        RowState state = stateOf(rows_[i], position, footer, problem);
        const RowState &old = states_[i];
        // `choiceIndex` needs no comparison of its own, because it follows from the value and the
        // choice values, which are both compared.
        if (state.value != old.value || state.valueText != old.valueText || state.locked != old.locked ||
            state.error != old.error || state.position != old.position || state.footer != old.footer ||
            state.choices != old.choices || state.choiceValues != old.choiceValues) {
            // The new state is stored before the signal, since views answer it by calling data().
            states_[i] = std::move(state);
            emit dataChanged(index(int(i)), index(int(i)));
        }
    }
    // The form's error is that of the first shown row with a problem, and it clears once no row
    // has one.
    if (checking_)
        setError(firstError);
    // Signals only when the form turns from unchanged to changed or back, not on every edit.
    if (changed() != wasChanged_) {
        wasChanged_ = !wasChanged_;
        emit changedChanged();
    }
    // Compares the size after the whole walk, so swapping one row for another does not signal a
    // new count.
    if (rows_.size() != shownCount_) {
        shownCount_ = rows_.size();
        emit countChanged();
    }
}

void FormModel::setError(const QString &error) {
    if (error == error_)
        return;
    error_ = error;
    emit errorChanged();
}

void FormModel::write(int row, const QVariant &value) {
    if (row < 0 || row >= rows_.size())
        return;
    writeKey(fieldAt(row).key, value);
}

void FormModel::writeKey(const QString &key, const QVariant &given) {
    const int at = fieldIndex_.value(key, -1);
    // Unknown, locked and busy fields ignore the write silently; add() and remove() rely on this
    // check as well.
    if (at < 0 || lockedOf(key) || busy_)
        return;
    const FieldSpec &field = schema_.fields[at];
    if (field.kind == FieldKind::Action)
        return;
    // A switch says on or off; the field stores its own values.
    const QVariant said = field.kind == FieldKind::Toggle && given.typeId() == QMetaType::Bool
                              ? (given.toBool() ? field.onValue : field.offValue)
                              : given;
    // Runs after a switch's true or false has become the field's own value, so `normalise` and the
    // check see what would be stored.
    const QVariant value = field.normalise ? field.normalise(said) : said;
    if (mode_ == Mode::Draft) {
        // A draft is kept even when the field's check would refuse it; the refresh reports the
        // problem if checking is on, and commit() does not pass it on while its row is shown.
        drafts_.insert(key, value);
        refresh();
        return;
    }
    if (value == valueOf(key))
        return;
    if (field.validate) {
        if (const std::optional<QString> problem = field.validate(value, *this)) {
            // The refused value does not reach the source. From here on, refreshes check the shown
            // rows as well, and the next one replaces this message with the result for the stored
            // values.
            checking_ = true;
            setError(*problem);
            return;
        }
    }
    if (source_) {
        // A field's `writes` function replaces the plain write, so it must include the field
        // itself if that is to be stored. The row is not refreshed here; it follows when the
        // source signals a change.
        source_->write(field.writes ? field.writes(value, *this) : QList<FieldWrite>{{key, value, field.managedKey}});
        emit written();
    }
}

void FormModel::add(const QString &key, const QVariant &item) {
    // The whole list is copied, extended and written back, so the lock, the busy state and the
    // check apply as for any other edit. A missing value starts as an empty list.
    QVariantList list = valueOf(key).toList();
    list.append(item);
    writeKey(key, list);
}

void FormModel::remove(const QString &key, int index) {
    QVariantList list = valueOf(key).toList();
    if (index < 0 || index >= list.size())
        return;
    list.removeAt(index);
    writeKey(key, list);
}

QString FormModel::check(const QString &key, const QVariant &given) const {
    const int at = fieldIndex_.value(key, -1);
    if (at < 0)
        return {};
    const FieldSpec &field = schema_.fields[at];
    if (!field.validate)
        return {};
    // Normalises first, as writeKey() does, so a dialog's check judges the text that would be
    // stored. Nothing is stored and the form's error stays as it is.
    return field.validate(field.normalise ? field.normalise(given) : given, *this).value_or(QString());
}

bool FormModel::submit() {
    // Must be set before the refresh, as that pass then fills `error_`, which the result is read
    // from. Checking stays on afterwards, so later edits update the errors.
    checking_ = true;
    refresh();
    return error_.isEmpty();
}

bool FormModel::commit() {
    // The busy test comes first, so a form already saving is not checked again.
    if (busy_ || !submit())
        return false;
    QList<FieldWrite> writes;
    // Walks the schema rather than the drafts, so the writes come in the table's order.
    for (const FieldSpec &field : schema_.fields) {
        if (!drafts_.contains(field.key) || lockedOf(field.key))
            continue;
        const QVariant value = drafts_.value(field.key);
        // Compares with the source's value at this moment, not the one at opening, so a draft the
        // source already agrees with is not written.
        if (source_ && value == source_->value(field.key))
            continue;
        if (field.writes)
            writes.append(field.writes(value, *this));
        else
            writes.append({field.key, value, field.managedKey});
    }
    // All writes go over in one call, which lets the source store them in a single update.
    if (!writes.isEmpty() && source_)
        source_->write(writes);
    // Also emitted when there was nothing to write: a commit without changes still succeeds. It
    // does not wait for the source to report on the write.
    emit written();
    return true;
}

void FormModel::discard() {
    // With the drafts gone, fields read from the source again. Checking is not switched off, so
    // problems in the stored values still show if it was on.
    drafts_.clear();
    refresh();
}

} // namespace veltrin::forms
