#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>

namespace veltrin::l10n {

// The one localisation object the views read texts through. `text` gives the
// same text as the accessor of that key; `revision` changes with every load,
// so a binding that reads it (text: L10n.revision, L10n.text("about")) is
// re-evaluated when the locale changes. Keeps the 959 accessors out of moc
// and out of every view's include path.
class LocalizationsObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)
    Q_PROPERTY(int revision READ revision NOTIFY localeChanged)
public:
    explicit LocalizationsObject(QObject *parent = nullptr);

    // The key's text with its arguments in order; an unknown key, or a
    // wrong number of arguments, is logged and gives the key itself.
    Q_INVOKABLE QString text(const QString &key, const QVariantList &args = {}) const;
    Q_INVOKABLE bool hasKey(const QString &key) const;
    Q_INVOKABLE int argumentCount(const QString &key) const;

    QString localeName() const;
    int revision() const { return revision_; }

signals:
    void localeChanged();

private:
    int revision_ = 0;
};

} // namespace veltrin::l10n
