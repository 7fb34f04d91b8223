/*
 * Supplies the out-of-line half of the QML-facing theme objects, where absent theme values turn
 * into concrete defaults. ComponentTheme answers from a copy of the theme handed to setTheme,
 * while the button scopes and SliderStyle ask Theme::installed() at the time of the read and store
 * no resolved style. Their constructors link the theme's changed signal to their own, so a theme
 * must be installed before these objects are created for them to hear its changes. QML bindings
 * then read the values again when that signal arrives.
 */
#include "veltrin/ui/theme_components.h"

#include "veltrin/ui/theme.h"

namespace veltrin {

// The copy is stored before the signal goes out, since bindings read theme_ while changed is being
// delivered. An equal theme emits nothing, which spares the bindings a re-evaluation.
void ComponentTheme::setTheme(const AppTheme &theme) {
    if (theme == theme_) {
        return;
    }
    theme_ = theme;
    emit changed();
}

// The top left corner stands for the whole outline; a theme without an input border gives 0.
double ComponentTheme::inputBorderRadius() const {
    return c().inputBorder ? c().inputBorder->borderRadius().topLeft : 0;
}

double ComponentTheme::inputBorderWidth() const { return c().inputBorder ? c().inputBorder->borderSide().width : 1; }

double ComponentTheme::inputGapMargin() const { return c().inputBorder ? c().inputBorder->gapMargin() : 4; }

QColor ComponentTheme::focusRingColor() const {
    return c().textButton.focusedSide ? c().textButton.focusedSide->color : theme_.scheme.color(color::Role::primary);
}

double ComponentTheme::focusRingWidth() const {
    return c().textButton.focusedSide ? c().textButton.focusedSide->width : 2;
}

bool ComponentTheme::filledButtonRingStandsOff() const {
    return c().filledButton.focusedSide && c().filledButton.focusedSide->strokeAlign > 0;
}

// Fills the fields that the getters of CompactButtonScope dereference unchecked, such as padding
// and iconSize, so a new optional field read there needs a default here too.
ButtonStyle CompactButtonScope::themeStyle(bool icon) {
    // A plain Material button where the theme sets nothing.
    ButtonStyle plain;
    plain.padding = icon ? QMarginsF(8, 8, 8, 8) : QMarginsF(24, 0, 24, 0);
    plain.densityHorizontal = 0;
    plain.densityVertical = 0;
    plain.shrinkWrap = false;
    plain.iconSize = icon ? 24 : 18;
    const Theme *theme = Theme::installed();
    if (!theme) {
        return plain;
    }
    const ComponentThemes &c = theme->appTheme().components;
    return (icon ? c.iconButton : c.filledButton).mergedOver(plain);
}

double CompactButtonScope::textScale() {
    const Theme *theme = Theme::installed();
    return theme ? theme->textScale() : 1.0;
}

namespace {
template <typename T> void followTheme(T *scope) {
    if (Theme *theme = Theme::installed()) {
        QObject::connect(theme, &Theme::changed, scope, &CompactButtonScope::styleChanged);
    }
}
} // namespace

// resolve() runs here and not in the base constructor, where virtual calls would not yet reach
// this class's style() and existingOn().
CompactFilledButtons::CompactFilledButtons(QObject *owner) : CompactButtonScope(owner) {
    followTheme(this);
    resolve();
}

CompactFilledButtons::~CompactFilledButtons() = default;

CompactFilledButtons *CompactFilledButtons::qmlAttachedProperties(QObject *object) {
    return new CompactFilledButtons(object);
}

ButtonStyle CompactFilledButtons::style() const {
    const ButtonStyle enclosing = themeStyle(false);
    return isIn() ? compactFilledButtonStyle(enclosing) : enclosing;
}

ScopeAttached *CompactFilledButtons::existingOn(QQuickItem *item) const {
    // The false argument looks up without creating, so an item with no scope object yields null
    // instead of gaining one.
    return qobject_cast<CompactFilledButtons *>(qmlAttachedPropertiesObject<CompactFilledButtons>(item, false));
}

CompactIconButtons::CompactIconButtons(QObject *owner) : CompactButtonScope(owner) {
    followTheme(this);
    resolve();
}

CompactIconButtons::~CompactIconButtons() = default;

CompactIconButtons *CompactIconButtons::qmlAttachedProperties(QObject *object) {
    return new CompactIconButtons(object);
}

ButtonStyle CompactIconButtons::style() const {
    const ButtonStyle enclosing = themeStyle(true);
    return isIn() ? compactIconButtonStyle(enclosing, textScale()) : enclosing;
}

ScopeAttached *CompactIconButtons::existingOn(QQuickItem *item) const {
    return qobject_cast<CompactIconButtons *>(qmlAttachedPropertiesObject<CompactIconButtons>(item, false));
}

} // namespace veltrin

namespace veltrin {

SliderStyle::SliderStyle(QObject *parent) : QObject(parent) {
    if (Theme *theme = Theme::installed()) {
        connect(theme, &Theme::changed, this, &SliderStyle::changed);
    }
}

void SliderStyle::setElevated(bool elevated) {
    if (elevated != elevated_) {
        elevated_ = elevated;
        emit changed();
    }
}

void SliderStyle::setTrackHeight(double height) {
    if (height != trackHeight_) {
        trackHeight_ = height;
        emit changed();
    }
}

color::ColorScheme SliderStyle::scheme() const {
    const Theme *theme = Theme::installed();
    if (!theme) {
        return color::seededColorScheme(0xff03a9f4u, false);
    }
    return elevated_ ? elevatedTheme(theme->appTheme()).scheme : theme->scheme();
}

// Subheadline emphasized comes out at 15 pixels and weight 600; with no theme installed, a
// default-built TextTheme leaves the family to Qt's default font.
QFont SliderStyle::valueIndicatorFont() const {
    TextTheme text;
    if (const Theme *theme = Theme::installed()) {
        text = theme->appTheme().text;
    }
    return typography::of(text, AppTextStyle::subheadline, true).font();
}

namespace {
// QML passes states as plain ints, so Idle and a number outside the enum both end as idle.
ControlState controlStateOf(int state) {
    switch (state) {
    case SliderStyle::Disabled:
        return ControlState::disabled;
    case SliderStyle::Dragged:
        return ControlState::dragged;
    case SliderStyle::Hovered:
        return ControlState::hovered;
    case SliderStyle::Focused:
        return ControlState::focused;
    case SliderStyle::Pressed:
        return ControlState::pressed;
    default:
        break;
    }
    return ControlState::idle;
}
} // namespace

QSizeF SliderStyle::thumbSize(int state) const { return sliderThumbSize(controlStateOf(state)); }

QColor SliderStyle::overlayColor(int state) const {
    return QColor::fromRgba(sliderOverlay(scheme(), controlStateOf(state)));
}

} // namespace veltrin
