#pragma once

// The kit's scopes: values a page, sheet, list or shell publishes to its
// whole subtree, each an attached type on ScopeAttached (veltrin/ui/scope.h).
// `X.value: v` on an item publishes, `X.value` read anywhere below gives the
// nearest publisher's value; a reader's change signal fires only when the
// scope's own comparison says the value differs (per scope below). The
// kinds that are read without a dependency never emit their change signal.

#include "veltrin/ui/scope.h"

#include <QJSValue>
#include <QPointer>
#include <QSizeF>
#include <QVariant>
#include <QtQml/qqml.h>

namespace veltrin::kit {

// Whether two optional numbers differ: both absent are equal, a NaN always
// differs.
bool numbersDiffer(const QVariant &previous, const QVariant &next);

// Whether the page is the shown one (true without a scope). Kept pages that
// are not shown read false: their controllers stop ticking and their
// polling stops.
class PageActivityScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("PageActivityScope is an attached type")
    QML_ATTACHED(veltrin::kit::PageActivityScope)
    Q_PROPERTY(bool active READ active WRITE setActive RESET resetActive NOTIFY activeChanged)
public:
    explicit PageActivityScope(QObject *owner);
    static PageActivityScope *qmlAttachedProperties(QObject *object);
    // The flag for `item` (true without a scope).
    static bool isActiveOf(QQuickItem *item);

    bool active() const { return current().toBool(); }
    void setActive(bool active) { publish(active); }
    void resetActive() { unpublish(); }

signals:
    void activeChanged();

protected:
    QVariant fallback() const override { return true; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit activeChanged(); }
};

// The extra bottom inset kept clear (the dock; 0 without a scope).
class BottomInsetScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("BottomInsetScope is an attached type")
    QML_ATTACHED(veltrin::kit::BottomInsetScope)
    Q_PROPERTY(double inset READ inset WRITE setInset RESET unpublish NOTIFY insetChanged)
public:
    explicit BottomInsetScope(QObject *owner);
    static BottomInsetScope *qmlAttachedProperties(QObject *object);
    static double of(QQuickItem *item);

    double inset() const { return current().toDouble(); }
    void setInset(double inset) { publish(inset); }

signals:
    void insetChanged();

protected:
    QVariant fallback() const override { return 0.0; }
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override {
        return numbersDiffer(previous, next);
    }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit insetChanged(); }
};

// The top inset of a page's content, or none (undefined): none without a
// scope, and a scope may hold none (`TopInsetScope.inset: null`), which
// counts as absent for the paddings.
class TopInsetScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("TopInsetScope is an attached type")
    QML_ATTACHED(veltrin::kit::TopInsetScope)
    Q_PROPERTY(QVariant inset READ inset WRITE setInset RESET unpublish NOTIFY insetChanged)
public:
    explicit TopInsetScope(QObject *owner);
    static TopInsetScope *qmlAttachedProperties(QObject *object);
    static std::optional<double> of(QQuickItem *item);

    QVariant inset() const { return current(); }
    void setInset(const QVariant &inset);

signals:
    void insetChanged();

protected:
    QVariant fallback() const override { return {}; }
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override {
        return numbersDiffer(previous, next);
    }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit insetChanged(); }
};

// The height kept for the floating app bar, or none (undefined) without a
// scope.
class FloatingBarScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FloatingBarScope is an attached type")
    QML_ATTACHED(veltrin::kit::FloatingBarScope)
    Q_PROPERTY(QVariant barHeight READ barHeight WRITE setBarHeight RESET unpublish NOTIFY barHeightChanged)
public:
    explicit FloatingBarScope(QObject *owner);
    static FloatingBarScope *qmlAttachedProperties(QObject *object);
    static std::optional<double> of(QQuickItem *item);

    QVariant barHeight() const { return current(); }
    void setBarHeight(const QVariant &height);

signals:
    void barHeightChanged();

protected:
    QVariant fallback() const override { return {}; }
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override {
        return numbersDiffer(previous, next);
    }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit barHeightChanged(); }
};

// What a sheet publishes for its content: its type, and optionally the
// function that pops the route holding a nested sheet and its own close
// function. Functions compare as the same function object.
struct SheetInfo {
    int type = 0;
    QJSValue nestedNavigatorPop;
    QJSValue close;
    bool sameAs(const SheetInfo &other) const;
};

class SheetProvider : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SheetProvider is an attached type")
    QML_ATTACHED(veltrin::kit::SheetProvider)
    Q_PROPERTY(bool present READ present NOTIFY providerChanged)
    Q_PROPERTY(SheetType sheetType READ sheetType WRITE setSheetType RESET unpublish NOTIFY providerChanged)
    Q_PROPERTY(QJSValue nestedNavigatorPop READ nestedNavigatorPop WRITE setNestedNavigatorPop NOTIFY providerChanged)
    Q_PROPERTY(QJSValue close READ close WRITE setClose NOTIFY providerChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY providerChanged)
public:
    enum SheetType { Page, BottomSheet, SideSheet, FormSheet };
    Q_ENUM(SheetType)

    explicit SheetProvider(QObject *owner);
    static SheetProvider *qmlAttachedProperties(QObject *object);
    // The nearest provider's values, or none.
    static std::optional<SheetInfo> of(QQuickItem *item);

    bool present() const { return current().isValid(); }
    SheetType sheetType() const { return SheetType(info().type); }
    void setSheetType(SheetType type);
    QJSValue nestedNavigatorPop() const { return info().nestedNavigatorPop; }
    void setNestedNavigatorPop(const QJSValue &pop);
    QJSValue close() const { return info().close; }
    void setClose(const QJSValue &close);
    // A bottom or form sheet (its header stands for the page's app bar).
    bool compact() const { return present() && isCompact(sheetType()); }
    static bool isCompact(SheetType type) { return type == BottomSheet || type == FormSheet; }

    // Republishes the provider above with a new close function and, when
    // given, a new nested pop (a nested paged sheet).
    Q_INVOKABLE void copyWith(const QJSValue &close, const QJSValue &nestedNavigatorPop = QJSValue());

signals:
    void providerChanged();

protected:
    QVariant fallback() const override { return {}; }
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override;
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit providerChanged(); }

private:
    SheetInfo info() const { return current().value<SheetInfo>(); }
    void publishOwn();
    SheetInfo own_;
};

// A snap sheet's overhang (an observable it owns) and whether it was opened
// to fit its content.
class SheetOverhangScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SheetOverhangScope is an attached type")
    QML_ATTACHED(veltrin::kit::SheetOverhangScope)
    Q_PROPERTY(QObject *overhang READ overhang WRITE setOverhang NOTIFY overhangChanged)
    Q_PROPERTY(bool fitsContent READ fitsContent WRITE setFitsContent NOTIFY overhangChanged)
    // False outside a snap sheet, else whether it fills its detent.
    Q_PROPERTY(bool fillsDetent READ fillsDetent NOTIFY overhangChanged)
public:
    explicit SheetOverhangScope(QObject *owner);
    static SheetOverhangScope *qmlAttachedProperties(QObject *object);

    QObject *overhang() const;
    void setOverhang(QObject *overhang);
    bool fitsContent() const;
    void setFitsContent(bool fits);
    bool fillsDetent() const { return current().isValid() && !fitsContent(); }

signals:
    void overhangChanged();

protected:
    QVariant fallback() const override { return {}; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit overhangChanged(); }

private:
    void publishOwn();
    QPointer<QObject> ownOverhang_;
    bool ownFits_ = false;
};

// The sheet's dismiss-handler slot (an object holding a function). Read
// without a dependency: the change signal never fires.
class SheetDismissScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SheetDismissScope is an attached type")
    QML_ATTACHED(veltrin::kit::SheetDismissScope)
    Q_PROPERTY(QObject *handlerSlot READ handlerSlot WRITE setHandlerSlot NOTIFY handlerSlotChanged)
public:
    explicit SheetDismissScope(QObject *owner);
    static SheetDismissScope *qmlAttachedProperties(QObject *object);

    QObject *handlerSlot() const { return current().value<QObject *>(); }
    void setHandlerSlot(QObject *slot) { publish(QVariant::fromValue(slot)); }

signals:
    // Declared for QML; never emitted.
    void handlerSlotChanged();

protected:
    QVariant fallback() const override { return QVariant::fromValue<QObject *>(nullptr); }
    bool updateShouldNotify(const QVariant &, const QVariant &) const override { return false; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit handlerSlotChanged(); }
};

// The sheet's scroll-controller factory (a function of the initial
// offset). Read without a dependency: the change signal never fires.
class SheetScrollScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("SheetScrollScope is an attached type")
    QML_ATTACHED(veltrin::kit::SheetScrollScope)
    Q_PROPERTY(QJSValue factory READ factory WRITE setFactory NOTIFY factoryChanged)
public:
    explicit SheetScrollScope(QObject *owner);
    static SheetScrollScope *qmlAttachedProperties(QObject *object);

    QJSValue factory() const { return current().value<QJSValue>(); }
    void setFactory(const QJSValue &factory) { publish(QVariant::fromValue(factory)); }

signals:
    // Declared for QML; never emitted.
    void factoryChanged();

protected:
    QVariant fallback() const override { return QVariant::fromValue(QJSValue()); }
    bool updateShouldNotify(const QVariant &, const QVariant &) const override { return false; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit factoryChanged(); }
};

// The position of a row inside a grouped section, so that it rounds only
// its outer corners; None without a scope.
class ItemPositionProvider : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ItemPositionProvider is an attached type")
    QML_ATTACHED(veltrin::kit::ItemPositionProvider)
    Q_PROPERTY(ItemPosition position READ position WRITE setPosition RESET unpublish NOTIFY positionChanged)
public:
    enum ItemPosition { None = -1, Start, Middle, End, StartAndEnd };
    Q_ENUM(ItemPosition)

    explicit ItemPositionProvider(QObject *owner);
    static ItemPositionProvider *qmlAttachedProperties(QObject *object);
    // The row at `index` of a block of `count` rows followed by `trailing`
    // further rows of the same group.
    static ItemPosition positionOf(int index, int count, int trailing = 0);

    ItemPosition position() const { return ItemPosition(current().toInt()); }
    void setPosition(ItemPosition position) { publish(int(position)); }

signals:
    void positionChanged();

protected:
    QVariant fallback() const override { return int(None); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit positionChanged(); }
};

// The id of the profile being edited; undefined without a scope.
class ProfileIdProvider : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ProfileIdProvider is an attached type")
    QML_ATTACHED(veltrin::kit::ProfileIdProvider)
    Q_PROPERTY(QVariant profileId READ profileId WRITE setProfileId RESET unpublish NOTIFY profileIdChanged)
public:
    explicit ProfileIdProvider(QObject *owner);
    static ProfileIdProvider *qmlAttachedProperties(QObject *object);

    QVariant profileId() const { return current(); }
    void setProfileId(const QVariant &id) { publish(QVariant::fromValue(id.toLongLong())); }

signals:
    void profileIdChanged();

protected:
    QVariant fallback() const override { return {}; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit profileIdChanged(); }
};

// Published around the lifted copy of a dragged row: `isProxy` below, and
// the lift progress (0..1). Dependants hear of progress changes only.
class ProxyDecoratorProvider : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ProxyDecoratorProvider is an attached type")
    QML_ATTACHED(veltrin::kit::ProxyDecoratorProvider)
    Q_PROPERTY(double lift READ lift WRITE setLift RESET unpublish NOTIFY liftChanged)
    Q_PROPERTY(bool isProxy READ isProxy NOTIFY liftChanged)
public:
    explicit ProxyDecoratorProvider(QObject *owner);
    static ProxyDecoratorProvider *qmlAttachedProperties(QObject *object);

    double lift() const { return current().toDouble(); }
    void setLift(double lift) { publish(lift); }
    bool isProxy() const { return current().isValid(); }

signals:
    void liftChanged();

protected:
    QVariant fallback() const override { return {}; }
    bool updateShouldNotify(const QVariant &previous, const QVariant &next) const override {
        return numbersDiffer(previous, next);
    }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit liftChanged(); }
};

// Two facts about the view for everything below: the phone layout and the
// window's own control cluster. One aspect per fact: a reader of one is not
// told of a change of the other. The root view publishes it; a read with
// none above is a programming error, logged, and answers false / no size.
class ViewScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("ViewScope is an attached type")
    QML_ATTACHED(veltrin::kit::ViewScope)
    Q_PROPERTY(bool isMobile READ isMobile WRITE setIsMobile NOTIFY isMobileChanged)
    Q_PROPERTY(QSizeF windowControls READ windowControls WRITE setWindowControls NOTIFY windowControlsChanged)
public:
    explicit ViewScope(QObject *owner);
    static ViewScope *qmlAttachedProperties(QObject *object);

    bool isMobile() const;
    void setIsMobile(bool mobile);
    QSizeF windowControls() const;
    void setWindowControls(const QSizeF &size);
    // The flag now, read without a dependency (`listen: false`): a
    // binding calling it is not re-evaluated when the flag flips.
    Q_INVOKABLE bool isMobileNow() const { return isMobile(); }
    static bool isMobileOf(QQuickItem *item);

signals:
    void isMobileChanged();
    void windowControlsChanged();

protected:
    QVariant fallback() const override { return {}; }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    // Notifies each aspect that differs from what this reader last saw.
    void notifyDependants() override;

private:
    bool present() const;
    void publishOwn();
    bool ownMobile_ = false;
    QSizeF ownControls_{0, 0};
    QVariant seen_;
};

// Keeps a page's item alive while another page is shown (the item is never
// destroyed by this scope); `KeepScope.shown: false` makes the page
// inactive for its subtree (PageActivityScope), so its controllers stop
// ticking and its polling stops while its state (scroll positions, text in
// fields) stays.
class KeepScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("KeepScope is an attached type")
    QML_ATTACHED(veltrin::kit::KeepScope)
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
public:
    explicit KeepScope(QObject *owner);
    static KeepScope *qmlAttachedProperties(QObject *object);

    QString key() const { return key_; }
    void setKey(const QString &key);
    bool shown() const { return shown_; }
    void setShown(bool shown);

signals:
    void keyChanged();
    void shownChanged();

private:
    QQuickItem *item_;
    QString key_;
    bool shown_ = true;
};

} // namespace veltrin::kit

Q_DECLARE_METATYPE(veltrin::kit::SheetInfo)
