#pragma once

// The catalogue behind the views' texts. Views call the QML singleton
// `L10n` (L10n.qml):
//
//   Text { text: L10n.tr("autoLaunch") }
//   Text { text: L10n.tr("itemsCount", [rows.count]) }
//
// whose `tr` reads `revision` here before it asks for the text: a binding
// records the property reads of the script functions it calls (not those
// made inside a C++ method), so every binding that calls L10n.tr follows
// the interface language by itself. `scripts/check-qml-texts` checks every
// L10n.tr key and argument count (and every labelKey) against the English
// catalogue.

#include "veltrin/l10n/localizations_object.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::bind {

class Texts : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TextCatalogue)
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY localeChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)

public:
    explicit Texts(QObject *parent = nullptr);

    int revision() const { return texts_.revision(); }
    QString localeName() const { return texts_.localeName(); }
    // The message of `key` with its arguments; the key itself (logged) for
    // an unknown key or a wrong number of arguments.
    Q_INVOKABLE QString text(const QString &key, const QVariantList &args = {}) const;

signals:
    void localeChanged();

private:
    l10n::LocalizationsObject texts_;
};

} // namespace veltrin::bind
