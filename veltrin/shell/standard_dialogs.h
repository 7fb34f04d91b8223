#pragma once

// The rules of the standard dialogs that the shell draws: what the entry
// fields refuse (a web address, the secret key of an encrypted profile,
// any text that may not be blank) and how a batch's failures are grouped
// for their details sheet. Pure, so tests check them without a window;
// `StandardDialogs` gives them to QML.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace veltrin::shell {

// The kinds of entry dialog.
enum class EntryKind { url, secretKey, required };

// The message a field of `kind` shows for `text`, empty when it is valid:
// an address must be given ("Value cannot be empty") and be a web URL
// (http, https or ftp with a host: "Value must be a URL"); a secret key
// and a required text must not be blank once trimmed (the message names
// the key, or `label`). The text is never trimmed for what it returns.
QString entryError(EntryKind kind, const QString &text, const QString &label = {});

// One failed item of a batch.
struct FailureLine {
    QString label;
    QString message;
};
// The failures grouped by message: one group per distinct message in the
// order each first occurs; the labels in list order (a label failing twice
// shows twice).
struct FailureGroup {
    QString message;
    QStringList labels;
    bool operator==(const FailureGroup &) const = default;
};
QList<FailureGroup> groupFailures(const QList<FailureLine> &failures);

// For QML: `StandardDialogs.entryError(kind, text, label)` with kind
// "url", "secretKey" or "required"; `failureGroups(list)` over
// [{label, message}] gives [{message, labels}].
class StandardDialogs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit StandardDialogs(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString entryError(const QString &kind, const QString &text, const QString &label = {}) const;
    Q_INVOKABLE QVariantList failureGroups(const QVariantList &failures) const;
};

} // namespace veltrin::shell
