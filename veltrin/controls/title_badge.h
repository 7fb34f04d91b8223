#pragma once

// The lock that follows a title: the managed-setting wrapper, a list row or
// a theme item publishes the lock's view (`TitleBadge.lock: Component {
// ... }`), and a title below shows it 6 px after itself (`TitleBadge.lock`
// read there; null without a badge above). Dependants hear of a change only
// when the lock is another one.

#include "veltrin/ui/scope.h"

#include <QQmlComponent>
#include <QtQml/qqmlregistration.h>

namespace veltrin::controls {

class TitleBadge : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TitleBadge is an attached type")
    QML_ATTACHED(veltrin::controls::TitleBadge)
    Q_PROPERTY(QQmlComponent *lock READ lock WRITE setLock RESET unpublish NOTIFY lockChanged)
public:
    explicit TitleBadge(QObject *owner);
    static TitleBadge *qmlAttachedProperties(QObject *object);

    QQmlComponent *lock() const { return current().value<QQmlComponent *>(); }
    void setLock(QQmlComponent *lock) { publish(QVariant::fromValue(lock)); }

signals:
    void lockChanged();

protected:
    QVariant fallback() const override { return QVariant::fromValue<QQmlComponent *>(nullptr); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit lockChanged(); }
};

} // namespace veltrin::controls
