#pragma once

// The settings row's link to its state: one cell (and field) of the
// binding layer watched, and a write that goes through the owner's
// callback or, without one, the one settings write (with the row's managed
// key, which refuses a key the provider manages and the user has not taken
// over). The rows' rules for texts and lists are pure functions here.

#include "veltrin/bind/cell_value.h"
#include "veltrin/forms/form_models.h"

#include <QJSValue>
#include <QObject>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::forms {

// A secret is shown as this mask whatever its length.
inline constexpr char16_t kSecretMask[] = u"••••••••";

// The subtitle of a text row: the value, the mask for a secret, none for
// an empty value.
QString textRowSubtitle(const QString &value, bool obscure);
// The dialog's check of a text row: the normalised text (trimmed when
// asked), empty allowed or "<title> cannot be empty", then the validator.
std::optional<QString> textRowError(const QString &text, bool trims, bool allowEmpty, const QString &title,
                                    const ItemValidator &validator);
// What a text row writes for a dialog result: none for a cancelled dialog
// (null) or an unchanged value.
std::optional<QString> textRowWrite(const QString &current, const QVariant &result, bool trims);
// The subtitle of a list row: "None", "1 item", "5 items".
QString listRowSubtitle(qsizetype count);
// What a list row writes for a page result: none unless a list that
// differs element by element.
std::optional<QStringList> listRowWrite(const QStringList &current, const QVariant &result);

class ConfigBinding : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QString cell READ cell WRITE setCell NOTIFY cellChanged)
    Q_PROPERTY(QString field READ field WRITE setField NOTIFY cellChanged)
    Q_PROPERTY(QVariant argument READ argument WRITE setArgument NOTIFY cellChanged)
    Q_PROPERTY(QString managedKey READ managedKey WRITE setManagedKey NOTIFY managedKeyChanged)
    // A function of the new value; none: the settings write.
    Q_PROPERTY(QJSValue writer READ writer WRITE setWriter NOTIFY writerChanged)
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY valueChanged)
    // The last write's failure (a refusal of the settings write), or empty.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
public:
    explicit ConfigBinding(QObject *parent = nullptr);

    QString cell() const { return cell_; }
    void setCell(const QString &cell);
    QString field() const { return field_; }
    void setField(const QString &field);
    QVariant argument() const { return argument_; }
    void setArgument(const QVariant &argument);
    QString managedKey() const { return managedKey_; }
    void setManagedKey(const QString &key);
    QJSValue writer() const { return writer_; }
    void setWriter(const QJSValue &writer);
    QVariant value() const { return watched_.value(); }
    bool ready() const { return watched_.ready(); }
    QString error() const { return error_; }

    Q_INVOKABLE void write(const QVariant &value);
    // The rows' rules (see the functions above).
    Q_INVOKABLE QString textSubtitle(bool obscure) const;
    Q_INVOKABLE QString textError(const QString &text, bool trims, bool allowEmpty, const QString &title,
                                  int validator) const;
    // Writes the dialog's result when it changes the value; true when it did.
    Q_INVOKABLE bool writeText(const QVariant &result, bool trims);
    Q_INVOKABLE QString listSubtitle() const;
    Q_INVOKABLE bool writeList(const QVariant &result);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void cellChanged();
    void managedKeyChanged();
    void writerChanged();
    void valueChanged();
    void errorChanged();

private:
    QString cell_;
    QString field_;
    QVariant argument_;
    QString managedKey_;
    QJSValue writer_;
    QString error_;
    bind::CellValue watched_;
};

} // namespace veltrin::forms
