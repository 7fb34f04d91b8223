/*
 * Backs the QML side of an entry dialog and a list editing page by wrapping plain state objects in
 * Qt properties and signals. The dialog's configuration setters go through rebuild(), which
 * replaces the logic object and carries the typed texts over, and its getters read that object
 * through logic(). submit() gives a list of entries or an invalid variant, the form the list
 * model's add() and edit() take. Both models turn a validator number into a check through
 * Validators::of().
 */
#include "veltrin/forms/form_models.h"

#include "veltrin/forms/validators.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin::forms {

namespace {
const AppLocalizations &texts() { return currentAppLocalizations(); }

// QML's undefined arrives as an invalid variant and null as a valid one that is null, so both are
// tested; either gives an empty list, which callers treat as "no result".
QStringList listOf(const QVariant &result) {
    if (!result.isValid() || result.isNull())
        return {};
    return result.toStringList();
}
} // namespace

ItemValidator Validators::of(Kind kind) {
    ValidationMessage (*check)(const std::optional<QString> &, const AppLocalizations &) = nullptr;
    switch (kind) {
    case None:
        // The empty validator means no check; callers test it before calling.
        return {};
    case Host:
        check = validateHost;
        break;
    case ListenAddress:
        check = validateListenAddress;
        break;
    case Cidr:
        check = validateCidr;
        break;
    case IpMatcher:
        check = validateIpMatcher;
        break;
    case PortRange:
        check = validatePortRange;
        break;
    }
    // The texts are looked up when the check runs, not when it is made, so a validator kept across
    // a language change answers in the current language.
    return [check](const QString &text) { return check(text, texts()); };
}

QString Validators::check(int kind, const QString &text) const {
    const ItemValidator validator = of(Kind(kind));
    return validator ? validator(text).value_or(QString()) : QString();
}

EntryDialogModel::EntryDialogModel(QObject *parent) : QObject(parent) {}

EntryDialogModel::~EntryDialogModel() = default;

void EntryDialogModel::setExisting(const QStringList &existing) {
    // An equal value stops here, so a QML binding that evaluates again to the same list neither
    // replaces the logic nor signals.
    if (existing == existing_)
        return;
    existing_ = existing;
    rebuild();
}

void EntryDialogModel::setCurrent(const QVariant &current) {
    if (current == current_)
        return;
    current_ = current;
    rebuild();
}

void EntryDialogModel::setMaxLength(int maxLength) {
    if (maxLength == maxLength_)
        return;
    maxLength_ = maxLength;
    rebuild();
}

void EntryDialogModel::setLabel(const QString &label) {
    if (label == label_)
        return;
    label_ = label;
    rebuild();
}

void EntryDialogModel::setValidator(int validator) {
    if (validator == validator_)
        return;
    validator_ = validator;
    rebuild();
}

// Functions can't be compared, so this rebuilds on every call. An empty validator hands the check
// back to the kind in validator_.
void EntryDialogModel::setItemValidator(ItemValidator validator) {
    itemValidator_ = std::move(validator);
    rebuild();
}

// Covers a dialog whose properties all kept their defaults, for which no setter has built the
// logic.
void EntryDialogModel::componentComplete() { rebuild(); }

void EntryDialogModel::rebuild() {
    // The texts typed so far survive a new configuration.
    const bool had = bool(logic_);
    const QString value = had ? logic_->valueText() : QString();
    const QString batchText = had ? logic_->batchText() : QString();
    const bool wasBatch = had && logic_->batch();
    std::optional<QString> current;
    // A text that is empty but not null still counts as editing an entry; only null or undefined
    // means adding.
    if (current_.isValid() && !current_.isNull())
        current = current_.toString();
    logic_ = std::make_unique<EntryDialogLogic>(existing_, current, maxLength_, label_,
                                                itemValidator_ ? itemValidator_
                                                               : Validators::of(Validators::Kind(validator_)));
    // On the first build nothing is copied back, so the value the new logic starts with stays.
    if (had) {
        logic_->setValueText(value);
        logic_->setBatchText(batchText);
        // Relies on a new logic starting outside batch mode, so that one toggle restores it.
        if (wasBatch)
            logic_->toggleBatch();
    }
    emit configChanged();
    emit stateChanged();
}

EntryDialogLogic &EntryDialogModel::logic() const {
    // A read may come before any setter or componentComplete() has run; the logic is then built
    // from the configuration so far, and later setters replace it. Don't keep the returned
    // reference across a rebuild.
    if (!logic_)
        const_cast<EntryDialogModel *>(this)->rebuild();
    return *logic_;
}

QString EntryDialogModel::valueText() const { return logic().valueText(); }

void EntryDialogModel::setValueText(const QString &text) {
    if (text == logic().valueText())
        return;
    logic().setValueText(text);
    emit stateChanged();
}

QString EntryDialogModel::batchText() const { return logic().batchText(); }

void EntryDialogModel::setBatchText(const QString &text) {
    if (text == logic().batchText())
        return;
    logic().setBatchText(text);
    emit stateChanged();
}

bool EntryDialogModel::batch() const { return logic().batch(); }
bool EntryDialogModel::batchOffered() const { return logic().batchOffered(); }
QString EntryDialogModel::title() const { return logic().title(texts()); }
QString EntryDialogModel::toggleTooltip() const { return logic().toggleTooltip(texts()); }
QString EntryDialogModel::valueError() const { return logic().valueError(texts()).value_or(QString()); }
QString EntryDialogModel::batchHelp() const { return logic().batchHelp(texts()); }
QString EntryDialogModel::batchError() const { return logic().batchError(texts()).value_or(QString()); }
bool EntryDialogModel::canSubmit() const { return logic().canSubmit(); }

void EntryDialogModel::toggleBatch() {
    logic().toggleBatch();
    emit stateChanged();
}

QVariant EntryDialogModel::submit() const {
    const std::optional<QStringList> entries = logic().submit(texts());
    // A refusal becomes an invalid variant, which ListEditModel ignores.
    return entries ? QVariant(*entries) : QVariant();
}

ListEditModel::ListEditModel(QObject *parent) : QObject(parent) {}

// There is no equality test: even the same list drops the edits made so far.
void ListEditModel::setValues(const QStringList &values) {
    values_ = values;
    state_ = ListEditState(values);
    emit valuesChanged();
    emit entriesChanged();
    emit selectionChanged();
}

void ListEditModel::setValidator(int validator) {
    if (validator == validator_)
        return;
    validator_ = validator;
    emit validatorChanged();
    // The entries are the same, but `messages` notifies through this signal and depends on the
    // validator.
    emit entriesChanged();
}

QStringList ListEditModel::messages() const {
    const ItemValidator validator = Validators::of(Validators::Kind(validator_));
    QStringList out;
    for (const QString &entry : state_.entries())
        out.append(validator ? validator(entry).value_or(QString()) : QString());
    return out;
}

// Follows the order of the entries, not the order in which they were selected.
QStringList ListEditModel::selection() const {
    QStringList out;
    for (const QString &entry : state_.entries())
        if (state_.isSelected(entry))
            out.append(entry);
    return out;
}

void ListEditModel::add(const QVariant &result) {
    const QStringList added = listOf(result);
    if (added.isEmpty())
        return;
    state_.add(added);
    emit entriesChanged();
}

void ListEditModel::edit(const QString &entry, const QVariant &result) {
    const QStringList replacement = listOf(result);
    if (replacement.isEmpty())
        return;
    // Only the first text is used: a result of "a", "b" replaces the entry with "a".
    state_.replace(entry, replacement.first());
    emit entriesChanged();
    // Selection is looked up by the entry's text, so replacing that text can change it.
    emit selectionChanged();
}

void ListEditModel::reorder(int oldIndex, int newIndex) {
    state_.reorder(oldIndex, newIndex);
    emit entriesChanged();
}

void ListEditModel::toggleSelected(const QString &entry) {
    state_.toggleSelected(entry);
    emit selectionChanged();
}

void ListEditModel::toggleSelectAll() {
    state_.toggleSelectAll();
    emit selectionChanged();
}

void ListEditModel::clearSelection() {
    state_.clearSelection();
    emit selectionChanged();
}

void ListEditModel::deleteSelected() {
    state_.deleteSelected();
    emit entriesChanged();
    emit selectionChanged();
}

void ListEditModel::reset() {
    state_.reset();
    emit entriesChanged();
}

} // namespace veltrin::forms
