#pragma once

// Whether keyboard focus is inside an item's subtree (the item itself or
// any descendant has active focus). Observes the window's focus item; it
// never takes focus and adds nothing to traversal.

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin {

class FocusWatch : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(bool inside READ inside NOTIFY insideChanged)
public:
    explicit FocusWatch(QObject *parent = nullptr) : QObject(parent) {}

    QQuickItem *target() const { return target_; }
    void setTarget(QQuickItem *target);
    bool inside() const { return inside_; }

signals:
    void targetChanged();
    void insideChanged();

private:
    void watchWindow();
    void check();

    QPointer<QQuickItem> target_;
    QMetaObject::Connection windowConnection_;
    QMetaObject::Connection focusConnection_;
    bool inside_ = false;
};

} // namespace veltrin
