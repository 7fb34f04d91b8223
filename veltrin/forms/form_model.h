#pragma once

// The rows of one form (form_field.h) over a source (field_source.h), as
// the list model FormList.qml draws. A row stands for a field that is
// shown; when the form's values change the model compares every field
// once and reports only what differs: rows inserted or removed where a
// field comes or goes, `dataChanged` for a row whose texts, value, lock or
// problem changed (one toggle on a page of 40 rows is one row's change).
//
// Live mode writes each change to the source at once (a settings page).
// Draft mode keeps the changes (a form sheet): `changed` while they differ
// from the values the form opened with (its origin), `commit` checks and
// writes them together, `leave` says whether leaving must ask first.
//
// Checks follow the forms' convention: nothing is shown before the first
// submit; a failed submit marks its rows and names the first problem in
// `error`; from then on every edit checks again. A schema that `checksAtOnce`
// checks from the start.

#include "veltrin/forms/field_source.h"
#include "veltrin/forms/form_field.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace veltrin::forms {

class FormModel : public QAbstractListModel, public FormView {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a screen's page model gives its form")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    Q_PROPERTY(bool draft READ draft CONSTANT)
    // The sections are shown as they are, not looked up as message keys.
    Q_PROPERTY(bool sectionTitles READ sectionTitles CONSTANT)
    Q_PROPERTY(bool changed READ changed NOTIFY changedChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        SectionRole,
        TitleRole,
        DescriptionRole,
        ValueTextRole,
        ValueRole,
        CheckedRole,
        HintRole,
        InvalidRole,
        ErrorRole,
        LockedRole,
        ManagedKeyRole,
        RemovableRole,
        DestructiveRole,
        PositionRole,
        FooterRole,
        ChoicesRole,
        MaxLengthRole,
        DigitsOnlyRole,
        InPlaceRole,
        SecretRole,
        ChoiceValuesRole,
        ChoiceIndexRole,
        RowKindRole,
        SubtitleRole,
    };
    Q_ENUM(Role)
    // How the kit's row takes a field (the row's kinds: tap, open, switch,
    // dialog, options).
    enum RowKind { TapRow, OpenRow, ToggleRow, InputRow, OptionsRow };
    Q_ENUM(RowKind)
    // FieldKind for QML.
    enum Kind { Toggle, Options, Number, Text, Secret, List, Map, Picker, Action };
    Q_ENUM(Kind)
    enum Leave { LeaveAtOnce, AskToSave };
    Q_ENUM(Leave)

    enum class Mode { Live, Draft };
    FormModel(FormSchema schema, FieldSource *source, Mode mode, QObject *parent = nullptr);
    ~FormModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    bool draft() const { return mode_ == Mode::Draft; }
    bool sectionTitles() const { return schema_.sectionTitles; }
    bool changed() const;
    QString error() const { return error_; }
    bool busy() const { return busy_; }
    void setBusy(bool busy);
    const FormSchema &schema() const { return schema_; }
    FieldSource *source() const { return source_; }

    // FormView: the value the form shows (a draft's own where it has one;
    // a locked field always the source's) and a field's lock.
    QVariant valueOf(const QString &key) const override;
    bool lockedOf(const QString &key) const override;

    // What a dialog for a field needs: title, value, maxLength, secret.
    Q_INVOKABLE QVariant fieldOf(const QString &key) const;
    // The row of a key, or -1 while the field is not shown.
    Q_INVOKABLE int rowOf(const QString &key) const;
    // A row's new value (a switch's on or off value, a choice, a text):
    // written at once (live) or kept (draft). A locked row takes nothing.
    Q_INVOKABLE void write(int row, const QVariant &value);
    Q_INVOKABLE void writeKey(const QString &key, const QVariant &value);
    // A list field: one item appended, the item at `index` removed.
    Q_INVOKABLE void add(const QString &key, const QVariant &item);
    Q_INVOKABLE void remove(const QString &key, int index);
    // The problem a value given for `key` would have (a dialog's check),
    // normalised as a write would; empty when accepted.
    Q_INVOKABLE QString check(const QString &key, const QVariant &value) const;
    // Checks every shown field in order; from now on edits check again.
    // True when nothing is refused.
    Q_INVOKABLE bool submit();
    // Draft: checks, then writes the changed fields to the source in one
    // call; true when written (also when nothing changed).
    Q_INVOKABLE bool commit();
    // Draft: forgets the changes.
    Q_INVOKABLE void discard();
    Q_INVOKABLE int leave() const { return changed() ? AskToSave : LeaveAtOnce; }

    // The first problem of the shown fields in order, without marking.
    std::optional<std::pair<QString, QString>> firstProblem() const;

signals:
    void countChanged();
    void changedChanged();
    void errorChanged();
    void busyChanged();
    // A live write or a commit was handed to the source.
    void written();

private:
    struct RowState {
        QVariant value;
        QString valueText;
        bool locked = false;
        QString error;
        int position = -1;
        QString footer;
        QVariantList choices; // labels
        QVariantList choiceValues;
        int choiceIndex = -1;
    };
    const FieldSpec &fieldAt(int row) const { return schema_.fields[rows_[row]]; }
    RowState stateOf(int field, int position, const QString &footer, const QString &problem) const;
    QString titleOf(const FieldSpec &field) const;
    QString problemOf(const FieldSpec &field) const;
    void refresh();
    void refreshOnce();
    void setError(const QString &error);

    FormSchema schema_;
    QPointer<FieldSource> source_;
    Mode mode_;
    QHash<QString, int> fieldIndex_;
    QVariantMap drafts_;
    QVariantMap origin_;
    QList<int> rows_;
    QList<RowState> states_; // per shown row
    bool checking_ = false;
    bool busy_ = false;
    bool wasChanged_ = false;
    qsizetype shownCount_ = 0;
    bool refreshing_ = false;
    bool refreshAgain_ = false;
    QString error_;
};

// The kit's texts and rules for QML.
class FormKit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    // A batch box's footer: "{n} to add, {m} skipped as existing" once a
    // parse exists and the text is not blank; empty otherwise.
    Q_INVOKABLE static QString batchFooter(const QString &text, bool parsed, int toAdd, int skipped);
};

// A catalogue text by key (the key itself when unknown).
QString formText(const QString &key, const QVariantList &args = {});
// The row kind of a field.
int fieldRowKind(const FieldSpec &field);
// The subtitle a field shows for a value.
QString fieldValueText(const FieldSpec &field, const QVariant &value);

} // namespace veltrin::forms
