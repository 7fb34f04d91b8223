#pragma once

// What the forms' QML reads and calls: the validators by kind, the entry
// dialog's state over EntryDialogLogic and the list edit page's state over
// ListEditState. Texts come from the current localisations.

#include "veltrin/forms/batch_input.h"
#include "veltrin/forms/edit_view_state.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::forms {

class Validators : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    enum Kind { None, Host, ListenAddress, Cidr, IpMatcher, PortRange };
    Q_ENUM(Kind)

    explicit Validators(QObject *parent = nullptr) : QObject(parent) {}

    // The check of a kind; empty for None.
    static ItemValidator of(Kind kind);
    // The message for `text`, or an empty text when it is valid.
    Q_INVOKABLE QString check(int kind, const QString &text) const;
};

class EntryDialogModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QStringList existing READ existing WRITE setExisting NOTIFY configChanged)
    // A text: editing that entry; null or undefined: adding.
    Q_PROPERTY(QVariant current READ current WRITE setCurrent NOTIFY configChanged)
    Q_PROPERTY(int maxLength READ maxLength WRITE setMaxLength NOTIFY configChanged)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY configChanged)
    Q_PROPERTY(int validator READ validator WRITE setValidator NOTIFY configChanged)
    Q_PROPERTY(QString valueText READ valueText WRITE setValueText NOTIFY stateChanged)
    Q_PROPERTY(QString batchText READ batchText WRITE setBatchText NOTIFY stateChanged)
    Q_PROPERTY(bool batch READ batch NOTIFY stateChanged)
    Q_PROPERTY(bool batchOffered READ batchOffered NOTIFY stateChanged)
    Q_PROPERTY(QString title READ title NOTIFY stateChanged)
    Q_PROPERTY(QString toggleTooltip READ toggleTooltip NOTIFY stateChanged)
    Q_PROPERTY(QString valueError READ valueError NOTIFY stateChanged)
    Q_PROPERTY(QString batchHelp READ batchHelp NOTIFY stateChanged)
    Q_PROPERTY(QString batchError READ batchError NOTIFY stateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY stateChanged)
public:
    explicit EntryDialogModel(QObject *parent = nullptr);
    ~EntryDialogModel() override;

    QStringList existing() const { return existing_; }
    void setExisting(const QStringList &existing);
    QVariant current() const { return current_; }
    void setCurrent(const QVariant &current);
    int maxLength() const { return maxLength_; }
    void setMaxLength(int maxLength);
    QString label() const { return label_; }
    void setLabel(const QString &label);
    int validator() const { return validator_; }
    void setValidator(int validator);
    // A check of the caller's own (C++), in place of the kind.
    void setItemValidator(ItemValidator validator);

    QString valueText() const;
    void setValueText(const QString &text);
    QString batchText() const;
    void setBatchText(const QString &text);
    bool batch() const;
    bool batchOffered() const;
    QString title() const;
    QString toggleTooltip() const;
    QString valueError() const;
    QString batchHelp() const;
    QString batchError() const;
    bool canSubmit() const;

    Q_INVOKABLE void toggleBatch();
    // The entries to close with (a list of texts), or null when the dialog
    // stays open.
    Q_INVOKABLE QVariant submit() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void configChanged();
    void stateChanged();

private:
    void rebuild();
    EntryDialogLogic &logic() const;

    QStringList existing_;
    QVariant current_;
    int maxLength_ = 1024;
    QString label_;
    int validator_ = Validators::None;
    ItemValidator itemValidator_;
    mutable std::unique_ptr<EntryDialogLogic> logic_;
};

class ListEditModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The list the page opens with; set once (later values start afresh).
    Q_PROPERTY(QStringList values READ values WRITE setValues NOTIFY valuesChanged)
    Q_PROPERTY(int validator READ validator WRITE setValidator NOTIFY validatorChanged)
    Q_PROPERTY(QStringList entries READ entries NOTIFY entriesChanged)
    // Per entry the check's message, empty when the entry passes.
    Q_PROPERTY(QStringList messages READ messages NOTIFY entriesChanged)
    Q_PROPERTY(bool changed READ changed NOTIFY entriesChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
public:
    enum Back { ClearSelection, AskToSave, Leave };
    Q_ENUM(Back)

    explicit ListEditModel(QObject *parent = nullptr);

    QStringList values() const { return values_; }
    void setValues(const QStringList &values);
    int validator() const { return validator_; }
    void setValidator(int validator);
    QStringList entries() const { return state_.entries(); }
    QStringList messages() const;
    bool changed() const { return state_.changed(); }
    QStringList selection() const;
    bool selecting() const { return state_.selecting(); }

    // An empty or missing result changes nothing.
    Q_INVOKABLE void add(const QVariant &result);
    Q_INVOKABLE void edit(const QString &entry, const QVariant &result);
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    Q_INVOKABLE bool isSelected(const QString &entry) const { return state_.isSelected(entry); }
    Q_INVOKABLE void toggleSelected(const QString &entry);
    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void clearSelection();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void reset();
    Q_INVOKABLE int back() const { return int(state_.back()); }

signals:
    void valuesChanged();
    void validatorChanged();
    void entriesChanged();
    void selectionChanged();

private:
    QStringList values_;
    int validator_ = Validators::None;
    ListEditState state_{QStringList()};
};

} // namespace veltrin::forms
