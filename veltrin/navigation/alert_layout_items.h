#pragma once

// The alert dialog's two layouts as items: `AlertActions` places its
// children (the action buttons in reading order) side by side or stacked,
// `CenteredTitle` its two children (the title, then the control beside it)
// so that the title is centred on the full width. Children report their
// natural width as implicitWidth and their height at a given width as
// implicitHeight.

#include <QQuickItem>
#include <QtQml/qqml.h>
#include <optional>

namespace veltrin::navigation {

// The children's changes that relay an item out.
class ChildLayoutItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool rightToLeft READ rightToLeft WRITE setRightToLeft NOTIFY rightToLeftChanged)
public:
    explicit ChildLayoutItem(QQuickItem *parent = nullptr);
    bool rightToLeft() const { return rightToLeft_; }
    void setRightToLeft(bool value);

signals:
    void rightToLeftChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;
    virtual void layoutChildren() = 0;
    // A child's height once its width is `width`.
    static double heightAt(QQuickItem *child, double width);
    void relayout();
    std::optional<double> givenWidth() const;

private:
    bool rightToLeft_ = false;
    bool laying_ = false;
};

class AlertActions : public veltrin::navigation::ChildLayoutItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool stacked READ stacked WRITE setStacked NOTIFY stackedChanged)
public:
    explicit AlertActions(QQuickItem *parent = nullptr) : ChildLayoutItem(parent) {}
    bool stacked() const { return stacked_; }
    void setStacked(bool value);
    // Whether the actions sit side by side at the current width.
    Q_INVOKABLE bool sideBySide() const;

signals:
    void stackedChanged();

protected:
    void layoutChildren() override;

private:
    bool stacked_ = false;
};

class CenteredTitle : public veltrin::navigation::ChildLayoutItem {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit CenteredTitle(QQuickItem *parent = nullptr) : ChildLayoutItem(parent) {}

protected:
    void layoutChildren() override;
};

} // namespace veltrin::navigation
