/*
 * Keeps the stored filters in a list model and edits one of them in a form. A watch on the app
 * settings feeds show, which fills the entries, and each change goes the other way as a whole new
 * list through setFilters. The form rebuilds its schema from the given filter, checks both texts
 * with filterProblem, then asks the core about the pattern in a coroutine. Its saves and typing
 * checks share checking_, submitted_ and regexError_, and after each wait they look at alive_
 * before touching the page.
 */
#include "veltrin/views/settings/filters_page.h"

#include "veltrin/bind/core_calls.h"
#include "veltrin/bind/settings_calls.h"
#include "veltrin/common/collection_ext.h"
#include "veltrin/forms/value_field_source.h"
#include "veltrin/l10n/app_localizations.h"

#include <qcoro/qcorotask.h>

namespace veltrin::settings_views {

namespace {

const QString kLabelKey = QStringLiteral("label");
const QString kRegexKey = QStringLiteral("regex");
// A pause this long in typing asks the core about the pattern again.
constexpr int kTypingPauseMs = 500;

// Reads the form's result back. A value that is no map, or lacks a key, gives empty texts instead
// of failing.
Filter filterOf(const QVariant &value) {
    const QVariantMap map = value.toMap();
    return Filter(
        {.label = map.value(kLabelKey).toString().trimmed(), .regex = map.value(kRegexKey).toString().trimmed()});
}

// The core's complaint about the pattern; with no core to ask, none (the
// pattern is taken unchecked).
QCoro::Task<std::optional<QString>> coreProblem(QString regex) {
    // The pattern is taken by value because a coroutine's reference parameter could dangle once
    // the caller moves on. An exception thrown while asking ends here and counts as no complaint.
    try {
        QCoro::Task<std::optional<QString>> asking = bind::filterPatternProblem(regex);
        co_return co_await asking;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace

// The order decides what the user sees first: a label problem hides every pattern problem, and
// regexError counts only for a pattern that isn't empty. Labels compare case-sensitively, so with
// "HK" taken, " HK " is refused and "hk" passes.
std::optional<FilterProblem> filterProblem(const QString &label, const QString &regex, const QStringList &taken,
                                           const std::optional<QString> &regexError) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString name = label.trimmed();
    if (name.isEmpty())
        return FilterProblem{FilterField::label, texts.emptyTip(texts.label())};
    if (taken.contains(name))
        return FilterProblem{FilterField::label, texts.existsTip(texts.label())};
    if (regex.trimmed().isEmpty())
        return FilterProblem{FilterField::regex, texts.emptyTip(texts.regex())};
    if (regexError)
        return FilterProblem{FilterField::regex, *regexError};
    return std::nullopt;
}

// With labels A, B, A, former label A and a result C, the list becomes C, B, C. A former label
// that no filter bears leaves the list as it was.
QList<Filter> filtersAfterEdit(const QList<Filter> &filters, const std::optional<QString> &formerLabel,
                               const Filter &result) {
    if (!formerLabel)
        return filters + QList<Filter>{result};
    QList<Filter> next;
    next.reserve(filters.size());
    for (const Filter &filter : filters)
        next.append(filter.label() == *formerLabel ? result : filter);
    return next;
}

// ------------------------------------------------------------------ the list

FiltersPage::FiltersPage(QObject *parent)
    : forms::ListEditorModel(parent),
      settings_(this, QStringLiteral("appSetting"), [this](const AppSettingProps &settings) { show(settings); }) {}

FiltersPage::~FiltersPage() = default;

// Until the watch holds a value this is an empty list.
QList<Filter> FiltersPage::filters() const {
    return settings_.value() ? settings_.value()->filters() : QList<Filter>();
}

// Reads the settings it is handed, not settings_, because the watch can call it while that member
// is still being made. The map in each entry uses the same two keys that filterOf and the form's
// rebuild read.
void FiltersPage::show(const AppSettingProps &settings) {
    QList<forms::ListEditorEntry> entries;
    for (const Filter &filter : settings.filters())
        entries.append({filter.label(),
                        {filter.label(), filter.regex()},
                        QVariantMap{{kLabelKey, filter.label()}, {kRegexKey, filter.regex()}}});
    setEntries(entries);
}

// Filters sharing the edited label are all left out, so saving under an unchanged label is no
// clash.
QStringList FiltersPage::takenLabels(const QVariant &formerLabel) const {
    QStringList taken;
    for (const Filter &filter : filters())
        if (formerLabel.isNull() || !formerLabel.isValid() || filter.label() != formerLabel.toString())
            taken.append(filter.label());
    return taken;
}

// Doesn't touch the entries itself: they change when the watch reports the new settings to show.
void FiltersPage::put(const QVariant &formerLabel, const QVariant &filter) {
    const std::optional<QString> former =
        formerLabel.isNull() || !formerLabel.isValid() ? std::nullopt : std::optional<QString>(formerLabel.toString());
    bind::settings::setFilters(filtersAfterEdit(filters(), former, filterOf(filter)));
}

void FiltersPage::remove(const QStringList &keys) {
    QList<Filter> next = filters();
    // Goes by label, so filters with equal labels leave together.
    next.removeIf([&](const Filter &filter) { return keys.contains(filter.label()); });
    bind::settings::setFilters(next);
}

void FiltersPage::moveItem(int from, int to) { bind::settings::setFilters(copyAndReorder(filters(), from, to)); }

// ------------------------------------------------------------------ the form

FilterFormPage::FilterFormPage(QObject *parent) : QObject(parent) {
    // Single shot, so each start gives one check. Starting it again while it runs begins the pause
    // anew.
    typing_.setSingleShot(true);
    typing_.setInterval(kTypingPauseMs);
    connect(&typing_, &QTimer::timeout, this, [this] { checkTyped(); });
    // Gives form_ its first value; text and edited use that pointer without a null check.
    rebuild();
}

// A waiting coroutine holds its own share of the flag, so it can still read false after the page
// is gone.
FilterFormPage::~FilterFormPage() { *alive_ = false; }

void FilterFormPage::setFilter(const QVariant &filter) {
    filter_ = filter;
    rebuild();
}

// The early return matters: a rebuild starts over from filter_ and drops what was typed, so an
// equal list must not cause one.
void FilterFormPage::setTaken(const QStringList &taken) {
    if (taken == taken_)
        return;
    taken_ = taken;
    rebuild();
}

QString FilterFormPage::text(const QString &key) const { return form_->valueOf(key).toString(); }

void FilterFormPage::rebuild() {
    const QVariantMap given = filter_.toMap();
    const QVariantMap values{{kLabelKey, given.value(kLabelKey).toString()},
                             {kRegexKey, given.value(kRegexKey).toString()}};
    // Both validators run the whole filterProblem and report only a problem on their own field, so
    // at most one field shows a message. They read taken_ and regexError_ when called, so a new
    // complaint needs no new schema.
    const auto problemOn = [this](FilterField field) {
        return [this, field](const QVariant &, const forms::FormView &form) -> std::optional<QString> {
            const std::optional<FilterProblem> problem = filterProblem(
                form.valueOf(kLabelKey).toString(), form.valueOf(kRegexKey).toString(), taken_, regexError_);
            return problem && problem->field == field ? std::optional<QString>(problem->message) : std::nullopt;
        };
    };
    forms::FormSchema schema;
    schema.fields = {
        forms::FieldSpec{.key = kLabelKey,
                         .kind = forms::FieldKind::Text,
                         .labelKey = kLabelKey,
                         .hintKey = QStringLiteral("required"),
                         .maxLength = kFilterLabelMaxLength,
                         .inPlace = true,
                         .validate = problemOn(FilterField::label)},
        forms::FieldSpec{.key = kRegexKey,
                         .kind = forms::FieldKind::Text,
                         .labelKey = kRegexKey,
                         .hint = QStringLiteral("(?i)hk|hong\\s*kong"),
                         .maxLength = kFilterRegexMaxLength,
                         .inPlace = true,
                         .validate = problemOn(FilterField::regex)},
    };
    auto *source = new forms::ValueFieldSource(values, this);
    auto *form = new forms::FormModel(schema, source, forms::FormModel::Mode::Draft, this);
    // The old objects are freed only when control returns to the event loop, by which time
    // formChanged has announced the new form.
    if (form_)
        form_->deleteLater();
    if (source_)
        source_->deleteLater();
    source_ = source;
    form_ = form;
    // The starting texts are what edited compares with, so a change signal that leaves both texts
    // alone is ignored.
    lastLabel_ = values.value(kLabelKey).toString();
    lastRegex_ = values.value(kRegexKey).toString();
    regexError_.reset();
    submitted_ = false;
    connect(form_, &QAbstractItemModel::dataChanged, this, [this] { edited(); });
    emit formChanged();
}

void FilterFormPage::edited() {
    const QString label = text(kLabelKey);
    const QString regex = text(kRegexKey);
    const bool regexChanged = regex != lastRegex_;
    if (label == lastLabel_ && !regexChanged)
        return;
    // Stored before submit below: a data change raised by submit itself then finds equal texts and
    // returns, where it would otherwise recurse.
    lastLabel_ = label;
    lastRegex_ = regex;
    // An edited pattern drops the core's complaint at once; once a save
    // was tried the core is asked again when the typing pauses.
    if (regexChanged) {
        regexError_.reset();
        if (submitted_)
            typing_.start();
    }
    if (submitted_)
        form_->submit();
}

void FilterFormPage::submit() { runSave(); }

QCoro::Task<void> FilterFormPage::runSave() {
    // One save at a time; a second press during the check is dropped.
    if (checking_)
        co_return;
    if (!form_->submit()) {
        submitted_ = true;
        co_return;
    }
    // The texts the core is asked about, kept to compare with the form after the wait.
    const QString label = text(kLabelKey).trimmed();
    const QString regex = text(kRegexKey).trimmed();
    // This save asks the core itself, so the pending pause check is not needed.
    typing_.stop();
    checking_ = true;
    form_->setBusy(true);
    emit checkingChanged();
    const std::shared_ptr<bool> alive = alive_;
    QCoro::Task<std::optional<QString>> asking = coreProblem(regex);
    const std::optional<QString> problem = co_await asking;
    // The page may have been destroyed during the wait, so no member may be read before this test.
    if (!*alive)
        co_return;
    // Cleared before the restart below, which would otherwise return at its first test.
    checking_ = false;
    submitted_ = true;
    form_->setBusy(false);
    emit checkingChanged();
    // The texts changed during the check, so the answer belongs to an older pattern or label and
    // the save starts over. Added outer blanks don't count as a change.
    if (text(kLabelKey).trimmed() != label || text(kRegexKey).trimmed() != regex) {
        runSave();
        co_return;
    }
    if (problem) {
        // Stored first, so that submitting again makes the pattern's validator show it.
        regexError_ = problem;
        form_->submit();
        co_return;
    }
    emit accepted(QVariantMap{{kLabelKey, label}, {kRegexKey, regex}});
}

QCoro::Task<void> FilterFormPage::checkTyped() {
    const QString regex = text(kRegexKey).trimmed();
    // A running save brings its own answer, and filterProblem reports an empty pattern without the
    // core.
    if (checking_ || regex.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = alive_;
    QCoro::Task<std::optional<QString>> asking = coreProblem(regex);
    const std::optional<QString> problem = co_await asking;
    // Drops an answer that came too late: a save has begun, or the pattern has changed since. An
    // answer equal to the one already held changes nothing on screen.
    if (!*alive || checking_ || text(kRegexKey).trimmed() != regex || problem == regexError_)
        co_return;
    regexError_ = problem;
    form_->submit();
}

} // namespace veltrin::settings_views
