/*
 * Lays the icon values set on an item over those of the nearest theme around it and publishes the
 * result as one map. A setter changes own_ and calls publishOwn, which finds the outer theme,
 * follows its signals and merges. In the other direction, notifyDependants compares the map now in
 * force with the last one seen and emits a signal per differing value; an inner theme listens to
 * those signals, so a change travels inwards level by level.
 */
#include "veltrin/kit/icon_theme.h"

#include "veltrin/ui/logical_tree.h"
#include "veltrin/ui/theme.h"

namespace veltrin::kit {

// Starts seen_ from the map already in force, so that the first notification reports only what
// changed after construction.
IconTheme::IconTheme(QObject *owner) : ScopeAttached(owner) {
    resolve();
    seen_ = current().toMap();
}

IconTheme *IconTheme::qmlAttachedProperties(QObject *object) { return new IconTheme(object); }

IconTheme *IconTheme::of(QQuickItem *item) {
    return item ? qobject_cast<IconTheme *>(qmlAttachedPropertiesObject<IconTheme>(item, true)) : nullptr;
}

// Passes false so that looking for a theme does not create one.
ScopeAttached *IconTheme::existingOn(QQuickItem *item) const {
    return qobject_cast<IconTheme *>(qmlAttachedPropertiesObject<IconTheme>(item, false));
}

QColor IconTheme::defaultColor() {
    const Theme *theme = Theme::installed();
    return theme ? theme->onSurface() : QColor(Qt::black);
}

std::optional<QColor> IconTheme::givenColor() const {
    const QVariant value = current().toMap().value(QStringLiteral("color"));
    return value.isValid() ? std::optional<QColor>(value.value<QColor>()) : std::nullopt;
}

std::optional<double> IconTheme::number(const QString &key) const {
    const QVariant value = current().toMap().value(key);
    return value.isValid() ? std::optional<double>(value.toDouble()) : std::nullopt;
}

// An invalid variant is how the reset methods unset a value: its key leaves own_, and the outer
// theme's value shows through again.
void IconTheme::setOwn(const QString &key, const QVariant &value) {
    if (value.isValid()) {
        own_.insert(key, value);
    } else {
        own_.remove(key);
    }
    publishOwn();
}

// Connects once per theme; without an item the flag stays false, so a later publish tries again.
void IconTheme::watchOuter() {
    if (followsParent_ || !item()) {
        return;
    }
    followsParent_ = true;
    // A move of this item puts another theme around it.
    connect(item(), &QQuickItem::parentChanged, this, &IconTheme::publishOwn);
    connect(LogicalTree::instance(), &LogicalTree::logicalParentChanged, this, [this](QQuickItem *moved) {
        if (moved == item()) {
            publishOwn();
        }
    });
}

void IconTheme::publishOwn() {
    if (own_.isEmpty()) {
        unpublish();
        return;
    }
    watchOuter();
    // The search starts at the logical parent, since starting at the item itself would find this
    // theme.
    IconTheme *outer = item() ? of(logicalParent(item())) : nullptr;
    // Reconnects only when the outer theme is another object. The old connections must go first,
    // or a theme left behind would still trigger publishing here.
    if (outer != outer_) {
        for (const auto &connection : std::as_const(outerConnections_)) {
            disconnect(connection);
        }
        outerConnections_.clear();
        outer_ = outer;
        if (outer_) {
            for (auto signal : {&IconTheme::colorChanged, &IconTheme::sizeChanged, &IconTheme::opacityChanged,
                                &IconTheme::fillChanged}) {
                outerConnections_.append(connect(outer_, signal, this, &IconTheme::publishOwn));
            }
        }
    }
    QVariantMap merged = outer_ ? outer_->current().toMap() : QVariantMap();
    // Own values go in last and win: outer {size 24, color red} with own {size 20} gives {size 20,
    // color red}.
    for (auto it = own_.cbegin(); it != own_.cend(); ++it) {
        merged.insert(it.key(), it.value());
    }
    publish(merged);
}

void IconTheme::notifyDependants() {
    // seen_ is replaced before any signal goes out, so a handler that leads back here compares
    // against the new map and not the old one.
    const QVariantMap before = seen_;
    seen_ = current().toMap();
    const auto differs = [&](const char *key) {
        const QString name = QString::fromLatin1(key);
        return before.value(name) != seen_.value(name);
    };
    if (differs("color")) {
        emit colorChanged();
    }
    if (differs("size")) {
        emit sizeChanged();
    }
    if (differs("opacity")) {
        emit opacityChanged();
    }
    if (differs("fill")) {
        emit fillChanged();
    }
}

} // namespace veltrin::kit
