#pragma once

// The texts of views: the QML singleton `L10n`, whose `tr` gives a message
// by key and follows the interface language by itself:
//
//   Text { text: L10n.tr("autoLaunch") }
//   Text { text: L10n.tr("itemsCount", [rows.count]) }
//
// `tr` is a property (a function) that changes with every locale load, so a
// binding that calls it depends on the language without reading anything
// else. `scripts/check-qml-texts` checks every L10n.tr key and argument
// count (and every SettingRow labelKey) against the English catalogue.

#include "veltrin/l10n/localizations_object.h"

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace veltrin::bind {

class Texts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
    Q_PROPERTY(QJSValue tr READ tr NOTIFY localeChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)

public:
    // Not default-constructible: QML makes it through create().
    explicit Texts(QJSEngine *engine);
    static Texts *create(QQmlEngine *, QJSEngine *engine);

    QJSValue tr() const { return tr_; }
    QString localeName() const { return texts_.localeName(); }
    // The message of `key` with its arguments; the key itself (logged) for
    // an unknown key or a wrong number of arguments.
    Q_INVOKABLE QString text(const QString &key, const QVariantList &args = {}) const;

signals:
    void localeChanged();

private:
    l10n::LocalizationsObject texts_;
    QJSValue tr_;
};

} // namespace veltrin::bind
