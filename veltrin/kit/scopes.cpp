/*
 * Implements attached scopes that carry values down a QQuickItem tree: a provider on one item
 * publishes, and readers below it see the value. Setters pack a scope's own values into one
 * QVariant for publish(), getters unpack current(), and static functions such as of() attach a
 * reader to an item and ask it. Where having no value differs from a default one, an invalid
 * QVariant stands for none. KeepScope works differently: it publishes nothing under its own type
 * but switches the page activity scope on its item.
 */
#include "veltrin/kit/scopes.h"

#include "veltrin/common/logger.h"

#include <cmath>

namespace veltrin::kit {

namespace {

// Passing false only looks up. Attaching here would give a scope to every item asked about,
// whether or not it publishes or reads one.
template <typename T> ScopeAttached *attachedOn(QQuickItem *item) {
    return qobject_cast<T *>(qmlAttachedPropertiesObject<T>(item, false));
}

// The reader on `item` (made when none exists yet): C++ callers read
// through the same resolution as QML.
template <typename T> T *readerOn(QQuickItem *item) {
    return item ? qobject_cast<T *>(qmlAttachedPropertiesObject<T>(item, true)) : nullptr;
}

// Keeps having no value apart from 0, so that an inset of 0 and no inset at all remain different
// answers.
std::optional<double> optionalNumber(const QVariant &value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    return value.toDouble();
}

// undefined and null publish none; anything else a number.
QVariant numberOrNone(const QVariant &value) {
    if (!value.isValid() || value.isNull() || value.metaType() == QMetaType::fromType<std::nullptr_t>()) {
        return {};
    }
    return value.toDouble();
}

} // namespace

bool numbersDiffer(const QVariant &previous, const QVariant &next) {
    const auto a = optionalNumber(previous);
    const auto b = optionalNumber(next);
    if (!a || !b) {
        // None against none is no change; none against 0 is one, since a reader tells them apart.
        return a.has_value() != b.has_value();
    }
    // NaN != NaN: a NaN always counts as a change.
    return !(*a == *b);
}

// Like the other scopes here, calls resolve() from its own constructor body: during the base
// constructor a virtual call would not yet reach existingOn() of this class.
PageActivityScope::PageActivityScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
PageActivityScope *PageActivityScope::qmlAttachedProperties(QObject *object) { return new PageActivityScope(object); }
ScopeAttached *PageActivityScope::existingOn(QQuickItem *item) const { return attachedOn<PageActivityScope>(item); }
bool PageActivityScope::isActiveOf(QQuickItem *item) {
    auto *reader = readerOn<PageActivityScope>(item);
    // A null item counts as active, so only a scope that says otherwise makes a page inactive.
    return reader ? reader->active() : true;
}

BottomInsetScope::BottomInsetScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
BottomInsetScope *BottomInsetScope::qmlAttachedProperties(QObject *object) { return new BottomInsetScope(object); }
ScopeAttached *BottomInsetScope::existingOn(QQuickItem *item) const { return attachedOn<BottomInsetScope>(item); }
double BottomInsetScope::of(QQuickItem *item) {
    auto *reader = readerOn<BottomInsetScope>(item);
    return reader ? reader->inset() : 0;
}

TopInsetScope::TopInsetScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
TopInsetScope *TopInsetScope::qmlAttachedProperties(QObject *object) { return new TopInsetScope(object); }
ScopeAttached *TopInsetScope::existingOn(QQuickItem *item) const { return attachedOn<TopInsetScope>(item); }
void TopInsetScope::setInset(const QVariant &inset) { publish(numberOrNone(inset)); }
std::optional<double> TopInsetScope::of(QQuickItem *item) {
    auto *reader = readerOn<TopInsetScope>(item);
    return reader ? optionalNumber(reader->inset()) : std::nullopt;
}

FloatingBarScope::FloatingBarScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
FloatingBarScope *FloatingBarScope::qmlAttachedProperties(QObject *object) { return new FloatingBarScope(object); }
ScopeAttached *FloatingBarScope::existingOn(QQuickItem *item) const { return attachedOn<FloatingBarScope>(item); }
void FloatingBarScope::setBarHeight(const QVariant &height) { publish(numberOrNone(height)); }
std::optional<double> FloatingBarScope::of(QQuickItem *item) {
    auto *reader = readerOn<FloatingBarScope>(item);
    return reader ? optionalNumber(reader->barHeight()) : std::nullopt;
}

bool SheetInfo::sameAs(const SheetInfo &other) const {
    // Functions are equal only as the same function object (the same method
    // bound to the same object); two absent functions are equal.
    const auto same = [](const QJSValue &a, const QJSValue &b) {
        return a.isUndefined() ? b.isUndefined() : a.strictlyEquals(b);
    };
    return type == other.type && same(nestedNavigatorPop, other.nestedNavigatorPop) && same(close, other.close);
}

SheetProvider::SheetProvider(QObject *owner) : ScopeAttached(owner) { resolve(); }
SheetProvider *SheetProvider::qmlAttachedProperties(QObject *object) { return new SheetProvider(object); }
ScopeAttached *SheetProvider::existingOn(QQuickItem *item) const { return attachedOn<SheetProvider>(item); }

std::optional<SheetInfo> SheetProvider::of(QQuickItem *item) {
    auto *reader = readerOn<SheetProvider>(item);
    // present() is asked first, so that having no sheet above is told apart from a sheet whose
    // fields are all at their defaults.
    if (!reader || !reader->present()) {
        return std::nullopt;
    }
    return reader->info();
}

bool SheetProvider::updateShouldNotify(const QVariant &previous, const QVariant &next) const {
    // Appearing or disappearing always notifies. With two invalid values the last line gives false
    // without unpacking them; with two valid ones the fields decide, so publishing equal values
    // again is no change.
    if (previous.isValid() != next.isValid()) {
        return true;
    }
    return previous.isValid() && !previous.value<SheetInfo>().sameAs(next.value<SheetInfo>());
}

void SheetProvider::publishOwn() { publish(QVariant::fromValue(own_)); }

void SheetProvider::setSheetType(SheetType type) {
    // Each setter publishes the whole of own_, so readers can see the type before close or the pop
    // function is set.
    own_.type = type;
    publishOwn();
}

void SheetProvider::setNestedNavigatorPop(const QJSValue &pop) {
    own_.nestedNavigatorPop = pop;
    publishOwn();
}

void SheetProvider::setClose(const QJSValue &close) {
    own_.close = close;
    publishOwn();
}

void SheetProvider::copyWith(const QJSValue &close, const QJSValue &nestedNavigatorPop) {
    // The provider above, not this item's own.
    SheetInfo above;
    // Without a parent item or a sheet above, the copy starts from a default SheetInfo.
    if (QQuickItem *parent = item() ? item()->parentItem() : nullptr) {
        above = of(parent).value_or(SheetInfo{});
    }
    own_.type = above.type;
    own_.close = close;
    // Only the pop function falls back to the one above when left undefined; close is taken as
    // given, even undefined.
    own_.nestedNavigatorPop = nestedNavigatorPop.isUndefined() ? above.nestedNavigatorPop : nestedNavigatorPop;
    publishOwn();
}

SheetOverhangScope::SheetOverhangScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
SheetOverhangScope *SheetOverhangScope::qmlAttachedProperties(QObject *object) {
    return new SheetOverhangScope(object);
}
ScopeAttached *SheetOverhangScope::existingOn(QQuickItem *item) const { return attachedOn<SheetOverhangScope>(item); }

QObject *SheetOverhangScope::overhang() const {
    const QVariantList value = current().toList();
    // An invalid variant gives an empty list, so the size has to be checked before at() is used.
    return value.isEmpty() ? nullptr : value.at(0).value<QObject *>();
}

bool SheetOverhangScope::fitsContent() const {
    const QVariantList value = current().toList();
    return value.size() > 1 && value.at(1).toBool();
}

void SheetOverhangScope::publishOwn() {
    // The object and the flag: the list compares both.
    publish(QVariantList{QVariant::fromValue<QObject *>(ownOverhang_.data()), ownFits_});
}

void SheetOverhangScope::setOverhang(QObject *overhang) {
    ownOverhang_ = overhang;
    publishOwn();
}

void SheetOverhangScope::setFitsContent(bool fits) {
    ownFits_ = fits;
    publishOwn();
}

SheetDismissScope::SheetDismissScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
SheetDismissScope *SheetDismissScope::qmlAttachedProperties(QObject *object) { return new SheetDismissScope(object); }
ScopeAttached *SheetDismissScope::existingOn(QQuickItem *item) const { return attachedOn<SheetDismissScope>(item); }

SheetScrollScope::SheetScrollScope(QObject *owner) : ScopeAttached(owner) { resolve(); }
SheetScrollScope *SheetScrollScope::qmlAttachedProperties(QObject *object) { return new SheetScrollScope(object); }
ScopeAttached *SheetScrollScope::existingOn(QQuickItem *item) const { return attachedOn<SheetScrollScope>(item); }

ItemPositionProvider::ItemPositionProvider(QObject *owner) : ScopeAttached(owner) { resolve(); }
ItemPositionProvider *ItemPositionProvider::qmlAttachedProperties(QObject *object) {
    return new ItemPositionProvider(object);
}
ScopeAttached *ItemPositionProvider::existingOn(QQuickItem *item) const {
    return attachedOn<ItemPositionProvider>(item);
}

ItemPositionProvider::ItemPosition ItemPositionProvider::positionOf(int index, int count, int trailing) {
    // There are trailing + count entries in all. With count 3 and trailing 1, index 0 is Start, 1
    // and 2 are Middle and 3 is End. The single entry is tested first because its index 0 would
    // otherwise match End.
    if (trailing + count == 1) {
        return StartAndEnd;
    }
    if (index == trailing + count - 1) {
        return End;
    }
    return index == 0 ? Start : Middle;
}

ProfileIdProvider::ProfileIdProvider(QObject *owner) : ScopeAttached(owner) { resolve(); }
ProfileIdProvider *ProfileIdProvider::qmlAttachedProperties(QObject *object) { return new ProfileIdProvider(object); }
ScopeAttached *ProfileIdProvider::existingOn(QQuickItem *item) const { return attachedOn<ProfileIdProvider>(item); }

ProxyDecoratorProvider::ProxyDecoratorProvider(QObject *owner) : ScopeAttached(owner) { resolve(); }
ProxyDecoratorProvider *ProxyDecoratorProvider::qmlAttachedProperties(QObject *object) {
    return new ProxyDecoratorProvider(object);
}
ScopeAttached *ProxyDecoratorProvider::existingOn(QQuickItem *item) const {
    return attachedOn<ProxyDecoratorProvider>(item);
}

ViewScope::ViewScope(QObject *owner) : ScopeAttached(owner) {
    resolve();
    // Remembers what is resolved at creation, so the first notifyDependants() reports only what
    // changed since.
    seen_ = current();
}
ViewScope *ViewScope::qmlAttachedProperties(QObject *object) { return new ViewScope(object); }
ScopeAttached *ViewScope::existingOn(QQuickItem *item) const { return attachedOn<ViewScope>(item); }

bool ViewScope::present() const {
    if (current().isValid()) {
        return true;
    }
    // Out of every window (a page being disposed) nothing is shown that
    // could read wrong: only a shown reader without a scope is a fault.
    if (item() && item()->window())
        commonPrint().log(QStringLiteral("ViewScope read where no ViewScope is above"), LogLevel::error);
    return false;
}

// present() must come first: at(0) on the empty list of a missing scope would be out of range.
bool ViewScope::isMobile() const { return present() && current().toList().at(0).toBool(); }

QSizeF ViewScope::windowControls() const { return present() ? current().toList().at(1).toSizeF() : QSizeF(0, 0); }

bool ViewScope::isMobileOf(QQuickItem *item) {
    auto *reader = readerOn<ViewScope>(item);
    return reader && reader->isMobile();
}

// Both values travel in one list, in the order the getters read them: mobile at 0, window controls
// at 1.
void ViewScope::publishOwn() { publish(QVariantList{ownMobile_, ownControls_}); }

void ViewScope::setIsMobile(bool mobile) {
    ownMobile_ = mobile;
    publishOwn();
}

void ViewScope::setWindowControls(const QSizeF &size) {
    ownControls_ = size;
    publishOwn();
}

void ViewScope::notifyDependants() {
    const QVariantList before = seen_.toList();
    const QVariantList now = current().toList();
    // Stored before the signals go out, so if a handler causes another change, that one is
    // compared with the current value and not the old one.
    seen_ = current();
    // The list is empty when there is no scope; a missing entry becomes an invalid variant, which
    // reads as false or as an invalid size instead of going out of range.
    const auto at = [](const QVariantList &list, int i) { return list.size() > i ? list.at(i) : QVariant(); };
    if (at(before, 0).toBool() != at(now, 0).toBool()) {
        emit isMobileChanged();
    }
    if (at(before, 1).toSizeF() != at(now, 1).toSizeF()) {
        emit windowControlsChanged();
    }
}

// An owner that is not a QQuickItem leaves item_ null; setShown() then changes its flag but no
// page activity.
KeepScope::KeepScope(QObject *owner) : QObject(owner), item_(qobject_cast<QQuickItem *>(owner)) {}
KeepScope *KeepScope::qmlAttachedProperties(QObject *object) { return new KeepScope(object); }

void KeepScope::setKey(const QString &key) {
    if (key == key_) {
        return;
    }
    key_ = key;
    emit keyChanged();
}

void KeepScope::setShown(bool shown) {
    if (shown == shown_) {
        return;
    }
    shown_ = shown;
    // The kept page's subtree reads the page as inactive; an active page
    // publishes nothing and reads what is above it (a page kept inside an
    // inactive page stays inactive).
    if (auto *activity = readerOn<PageActivityScope>(item_)) {
        if (shown) {
            activity->resetActive();
        } else {
            activity->setActive(false);
        }
    }
    // Emitted last, so handlers find the page's activity already switched.
    emit shownChanged();
}

} // namespace veltrin::kit
