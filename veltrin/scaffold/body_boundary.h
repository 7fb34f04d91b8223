#pragma once

// The page frame's shields around its body: BodyBoundary takes its size
// from its parent alone and never from its children (no implicit size
// reaches the frame), so typing, list updates and expanding sections
// inside the body never lay the frame, the app bar or the docked search
// out again. FocusClearOfBar scrolls a row that keyboard focus lands on out
// from under the floating bar, after the frame; pointer focus costs
// nothing.

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace veltrin::scaffold {

class BodyBoundary : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit BodyBoundary(QQuickItem *parent = nullptr);

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void follow();
    QPointer<QQuickItem> parent_;
};

class FocusClearOfBar : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The bar's bottom edge, measured from this item's top.
    Q_PROPERTY(double barInset READ barInset WRITE setBarInset NOTIFY barInsetChanged)
public:
    explicit FocusClearOfBar(QQuickItem *parent = nullptr);
    ~FocusClearOfBar() override;

    double barInset() const { return barInset_; }
    void setBarInset(double inset);

    // The scroll that reveals `focused` (tests call it directly as well).
    void reveal(QQuickItem *focused);

signals:
    void barInsetChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;

private:
    void focusChanged();

    double barInset_ = 0;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection connection_;
};

// The nearest vertical Flickable (ListView, GridView, Flickable) above
// `item`, skipping horizontal ones; null when none.
QQuickItem *nearestVerticalScrollable(QQuickItem *item);

} // namespace veltrin::scaffold
