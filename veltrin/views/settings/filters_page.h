#pragma once

// The stored proxy-name filters (a label and a pattern each) on the list
// editor page, and the form that adds or edits one. Labels name the
// filters here: selection, deletion and replacement go by label. The
// form's pattern is checked by the core when saved, and again each time
// the user stops typing once a save was tried; a pattern the core cannot
// check is taken unchecked.
//
//   FiltersPage {}                                  // the list
//   FilterFormPage { filter: edited; taken: [...] } // submit() → accepted(filter)

#include "veltrin/bind/watch.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/list_editor.h"
#include "veltrin/settings/app_settings.h"

#include <QObject>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin::forms {
class ValueFieldSource;
}

namespace veltrin::settings_views {

inline constexpr int kFilterLabelMaxLength = 64;
inline constexpr int kFilterRegexMaxLength = 1024;

enum class FilterField { label, regex };
struct FilterProblem {
    FilterField field;
    QString message;
    bool operator==(const FilterProblem &) const = default;
};

// The form's first problem, on the trimmed texts: an empty label, a label
// taken by another filter (exact), an empty pattern, the core's last
// complaint about the pattern.
std::optional<FilterProblem> filterProblem(const QString &label, const QString &regex, const QStringList &taken,
                                           const std::optional<QString> &regexError);

// Adding appends; editing replaces every filter of the former label by the
// result, in place.
QList<Filter> filtersAfterEdit(const QList<Filter> &filters, const std::optional<QString> &formerLabel,
                               const Filter &result);

class FiltersPage : public forms::ListEditorModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit FiltersPage(QObject *parent = nullptr);
    ~FiltersPage() override;

    // The labels a form may not take: every stored one but the edited
    // filter's own (none when adding).
    Q_INVOKABLE QStringList takenLabels(const QVariant &formerLabel) const;
    // The form's result ({label, regex}); `formerLabel` null when adding.
    Q_INVOKABLE void put(const QVariant &formerLabel, const QVariant &filter);

protected:
    void remove(const QStringList &keys) override;
    void moveItem(int from, int to) override;

private:
    QList<Filter> filters() const;
    void show(const AppSettingProps &settings);

    // Last: it tells the value it has while it is made.
    bind::Watch<AppSettingProps> settings_;
};

class FilterFormPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The edited filter ({label, regex}); null when adding. Set once.
    Q_PROPERTY(QVariant filter READ filter WRITE setFilter NOTIFY formChanged)
    Q_PROPERTY(QStringList taken READ taken WRITE setTaken NOTIFY formChanged)
    Q_PROPERTY(veltrin::forms::FormModel *form READ form NOTIFY formChanged)
    // While the core checks the pattern (the save button is busy then).
    Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
public:
    explicit FilterFormPage(QObject *parent = nullptr);
    ~FilterFormPage() override;

    QVariant filter() const { return filter_; }
    void setFilter(const QVariant &filter);
    QStringList taken() const { return taken_; }
    void setTaken(const QStringList &taken);
    forms::FormModel *form() const { return form_; }
    bool checking() const { return checking_; }

    // Save: ignored while checking; with a problem it shows; else the core
    // checks the pattern and, when it has no complaint, `accepted` follows.
    Q_INVOKABLE void submit();

signals:
    void formChanged();
    void checkingChanged();
    // The filter to close with: {label, regex}, trimmed.
    void accepted(const QVariant &filter);

private:
    void rebuild();
    void edited();
    QString text(const QString &key) const;
    QCoro::Task<void> runSave();
    QCoro::Task<void> checkTyped();

    QVariant filter_;
    QStringList taken_;
    std::optional<QString> regexError_;
    QString lastRegex_;
    QString lastLabel_;
    bool checking_ = false;
    bool submitted_ = false;
    QTimer typing_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    forms::ValueFieldSource *source_ = nullptr;
    forms::FormModel *form_ = nullptr;
};

} // namespace veltrin::settings_views
