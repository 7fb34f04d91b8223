#pragma once

// Editing a map of texts (the hosts of the general settings): the entry
// form's rules (one entry's problem, a batch of pasted lines, what submit
// closes with) and the map page's working list over a draft form's map
// field. The map page keeps its entries in the draft (form_model.h), so a
// nested form sheet around it (nested_sheet.h) sees every change.
//
//   MapEditModel { id: edits; form: hosts.form; fieldKey: "patchClashConfig.hosts" }
//   MapEntryFormModel { label: "Hosts"; entry: edited; takenKeys: edits.keys }

#include "veltrin/forms/batch_input.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/key_selection.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::forms {

// The limits both callers give.
inline constexpr int kMapKeyLimit = 512;
inline constexpr int kMapValueLimit = 2048;

enum class MapEntryField { Key, Value };

struct MapEntryProblem {
    MapEntryField field;
    QString message;
    bool operator==(const MapEntryProblem &) const = default;
};

// A key is taken when a taken key other than the edited entry's own
// (compared exactly) equals it; with `ignoreKeyCase` in lower case.
bool isTakenMapKey(const QString &key, const QStringList &takenKeys, const std::optional<QString> &ownKey,
                   bool ignoreKeyCase);
// One entry's first problem: an empty key, a taken key, an empty value
// (each trimmed).
std::optional<MapEntryProblem> mapEntryProblem(const QString &key, const QString &value, const QStringList &takenKeys,
                                               const std::optional<QString> &ownKey, bool ignoreKeyCase);
// The batch box of the entry form: pasted lines read as entries with the
// taken keys as existing, issues worded for the key and the value.
BatchInput<KeyValue> mapBatchInput(const QStringList &takenKeys, bool ignoreKeyCase, int keyLimit, int valueLimit,
                                   const QString &label, const AppLocalizations &texts);

class MapEntryFormModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The page's title: the batch box's label and the empty message's subject.
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY configChanged)
    // {key, value}: editing that entry; null: adding.
    Q_PROPERTY(QVariant entry READ entry WRITE setEntry NOTIFY configChanged)
    Q_PROPERTY(QStringList takenKeys READ takenKeys WRITE setTakenKeys NOTIFY configChanged)
    Q_PROPERTY(bool ignoreKeyCase READ ignoreKeyCase WRITE setIgnoreKeyCase NOTIFY configChanged)
    Q_PROPERTY(int keyLimit READ keyLimit CONSTANT)
    Q_PROPERTY(int valueLimit READ valueLimit CONSTANT)
    Q_PROPERTY(QString keyText READ keyText WRITE setKeyText NOTIFY stateChanged)
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText NOTIFY stateChanged)
    Q_PROPERTY(QString batchText READ batchText WRITE setBatchText NOTIFY stateChanged)
    Q_PROPERTY(bool batch READ batch NOTIFY stateChanged)
    Q_PROPERTY(bool adding READ adding NOTIFY configChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString toggleTooltip READ toggleTooltip NOTIFY stateChanged)
    Q_PROPERTY(bool keyInvalid READ keyInvalid NOTIFY stateChanged)
    Q_PROPERTY(bool valueInvalid READ valueInvalid NOTIFY stateChanged)
    Q_PROPERTY(QString error READ error NOTIFY stateChanged)
    // The batch box's reading: whether one exists, what it adds and skips.
    Q_PROPERTY(bool batchParsed READ batchParsed NOTIFY stateChanged)
    Q_PROPERTY(int batchToAdd READ batchToAdd NOTIFY stateChanged)
    Q_PROPERTY(int batchSkipped READ batchSkipped NOTIFY stateChanged)
public:
    explicit MapEntryFormModel(QObject *parent = nullptr);

    QString label() const { return label_; }
    void setLabel(const QString &label);
    QVariant entry() const { return entry_; }
    void setEntry(const QVariant &entry);
    QStringList takenKeys() const { return takenKeys_; }
    void setTakenKeys(const QStringList &keys);
    bool ignoreKeyCase() const { return ignoreKeyCase_; }
    void setIgnoreKeyCase(bool ignore);
    int keyLimit() const { return kMapKeyLimit; }
    int valueLimit() const { return kMapValueLimit; }
    QString keyText() const { return keyText_; }
    void setKeyText(const QString &text);
    QString valueText() const { return valueText_; }
    void setValueText(const QString &text);
    QString batchText() const { return batchText_; }
    void setBatchText(const QString &text);
    bool batch() const { return batch_; }
    bool adding() const { return !ownKey().has_value(); }

    QString title() const;
    QString toggleTooltip() const;
    bool keyInvalid() const;
    bool valueInvalid() const;
    // The banner: the single entry's problem after a failed submit, or the
    // batch's issues (then the empty message after a submit).
    QString error() const;
    bool batchParsed() const { return batch_ && parsed_.has_value(); }
    int batchToAdd() const { return parsed_ ? int(parsed_->entries.size()) : 0; }
    int batchSkipped() const { return parsed_ ? parsed_->existingCount : 0; }

    // Flips single and batch mode (adding only); a half-filled single entry
    // carries over as one batch line.
    Q_INVOKABLE void toggleBatch();
    // The entries to close with ({key, value} maps, trimmed), or null
    // while the form stays open (the problem then shows).
    Q_INVOKABLE QVariant submit();

signals:
    void configChanged();
    void stateChanged();

private:
    std::optional<QString> ownKey() const;
    std::optional<MapEntryProblem> problem() const;
    BatchInput<KeyValue> batchInput() const;
    void parse();

    QString label_;
    QVariant entry_;
    QStringList takenKeys_;
    bool ignoreKeyCase_ = false;
    QString keyText_;
    QString valueText_;
    QString batchText_;
    bool batch_ = false;
    bool submitted_ = false;
    std::optional<ParsedInput<KeyValue>> parsed_;
};

// The map page's working list: the entries of a draft form's map field,
// with the page's selection. Every change writes the whole map into the
// draft; saving commits it.
class MapEditModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(veltrin::forms::FormModel *form READ form WRITE setForm NOTIFY formChanged)
    Q_PROPERTY(QString fieldKey READ fieldKey WRITE setFieldKey NOTIFY formChanged)
    // {key, value} maps in key order.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(QStringList keys READ keys NOTIFY entriesChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY entriesChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
public:
    explicit MapEditModel(QObject *parent = nullptr);

    FormModel *form() const { return form_; }
    void setForm(FormModel *form);
    QString fieldKey() const { return fieldKey_; }
    void setFieldKey(const QString &key);
    QVariantList entries() const;
    QStringList keys() const;
    bool changed() const { return form_ && form_->changed(); }
    QStringList selection() const;
    bool selecting() const { return !selection_.isEmpty(); }

    // The entry form's result: entries that replace the entry `editedKey`
    // had (empty: appended). A null or empty result changes nothing.
    Q_INVOKABLE void apply(const QString &editedKey, const QVariant &result);
    Q_INVOKABLE void toggleSelected(const QString &key);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void deleteSelected();
    // Back to the map the page opened with.
    Q_INVOKABLE void reset();
    // Writes the edited map; true when written (also when unchanged).
    Q_INVOKABLE bool save();

signals:
    void formChanged();
    void entriesChanged();
    void selectionChanged();

private:
    QVariantMap map() const;
    void write(const QVariantMap &map);

    QPointer<FormModel> form_;
    QString fieldKey_;
    KeySelection selection_;
};

} // namespace veltrin::forms
