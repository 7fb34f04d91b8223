/*
 * Declares QML-readable objects that turn theme data into plain colours, numbers and fonts.
 * ComponentTheme holds its own AppTheme and is fed through setTheme, whereas the button scopes and
 * SliderStyle keep just their local switches and compute from the installed theme on demand.
 * Within a class the properties share one notify signal, so a new theme-dependent property needs
 * no signal of its own. For the buttons, control runs from a getter to the virtual style(), which
 * gives the theme's style or its compact form by isIn(). Resolved values are not cached, at the
 * cost of recomputing them when read.
 */
#pragma once

// The component themes as QML reads them: `Theme.components` (pages) and
// `Theme.overlay` (sheets, popups, dialogs: the elevated theme), and the
// compact-button scopes a subtree puts on its filled and icon buttons.

#include "veltrin/ui/component_theme.h"
#include "veltrin/ui/scope.h"
#include "veltrin/ui/slider_theme.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace veltrin {

// Read-only view of one AppTheme for QML. The getters unwrap optional theme fields into plain
// values, so a binding gets a usable colour or number even where the theme sets none: transparent
// for an unset component colour, 0 for an unset radius, and fixed fallbacks elsewhere, such as 24
// for the navigation icon size.
class ComponentTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("read Theme.components or Theme.overlay")
    // Surface levels of this theme's scheme.
    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor card READ card NOTIFY changed)
    Q_PROPERTY(QColor block READ block NOTIFY changed)
    Q_PROPERTY(QColor inset READ inset NOTIFY changed)
    Q_PROPERTY(QColor dividerColor READ dividerColor NOTIFY changed)
    Q_PROPERTY(QColor cardColor READ cardColor NOTIFY changed)
    Q_PROPERTY(double cardRadius READ cardRadius NOTIFY changed)
    Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY changed)
    Q_PROPERTY(double dialogRadius READ dialogRadius NOTIFY changed)
    Q_PROPERTY(QColor popupMenuColor READ popupMenuColor NOTIFY changed)
    Q_PROPERTY(double popupMenuRadius READ popupMenuRadius NOTIFY changed)
    Q_PROPERTY(QColor menuBackground READ menuBackground NOTIFY changed)
    Q_PROPERTY(double menuRadius READ menuRadius NOTIFY changed)
    Q_PROPERTY(QColor navigationBarBackground READ navigationBarBackground NOTIFY changed)
    Q_PROPERTY(QColor navigationIndicatorColor READ navigationIndicatorColor NOTIFY changed)
    Q_PROPERTY(double navigationIndicatorRadius READ navigationIndicatorRadius NOTIFY changed)
    Q_PROPERTY(QColor navigationSelectedIconColor READ navigationSelectedIconColor NOTIFY changed)
    Q_PROPERTY(QColor navigationIconColor READ navigationIconColor NOTIFY changed)
    Q_PROPERTY(double navigationIconSize READ navigationIconSize NOTIFY changed)
    Q_PROPERTY(QColor bottomSheetBackground READ bottomSheetBackground NOTIFY changed)
    Q_PROPERTY(double bottomSheetTopRadius READ bottomSheetTopRadius NOTIFY changed)
    Q_PROPERTY(QColor scaffoldBackground READ scaffoldBackground NOTIFY changed)
    Q_PROPERTY(double snackBarRadius READ snackBarRadius NOTIFY changed)
    Q_PROPERTY(double chipRadius READ chipRadius NOTIFY changed)
    Q_PROPERTY(double floatingActionButtonRadius READ floatingActionButtonRadius NOTIFY changed)
    Q_PROPERTY(double progressRadius READ progressRadius NOTIFY changed)
    Q_PROPERTY(QColor tooltipColor READ tooltipColor NOTIFY changed)
    Q_PROPERTY(double tooltipRadius READ tooltipRadius NOTIFY changed)
    Q_PROPERTY(double inputBorderRadius READ inputBorderRadius NOTIFY changed)
    Q_PROPERTY(double inputBorderWidth READ inputBorderWidth NOTIFY changed)
    Q_PROPERTY(double inputGapMargin READ inputGapMargin NOTIFY changed)
    Q_PROPERTY(double buttonRadius READ buttonRadius NOTIFY changed)
    Q_PROPERTY(QColor focusRingColor READ focusRingColor NOTIFY changed)
    Q_PROPERTY(double focusRingWidth READ focusRingWidth NOTIFY changed)
    // Filled buttons wear their focus ring standing off their edge.
    Q_PROPERTY(bool filledButtonRingStandsOff READ filledButtonRingStandsOff NOTIFY changed)
public:
    explicit ComponentTheme(QObject *parent) : QObject(parent) {}

    const AppTheme &theme() const { return theme_; }
    void setTheme(const AppTheme &theme);

    QColor page() const { return level(color::SurfaceLevel::page); }
    QColor card() const { return level(color::SurfaceLevel::card); }
    QColor block() const { return level(color::SurfaceLevel::block); }
    QColor inset() const { return level(color::SurfaceLevel::inset); }
    QColor dividerColor() const { return argb(c().divider); }
    QColor cardColor() const { return argb(c().cardColor); }
    double cardRadius() const { return radius(c().card); }
    QColor dialogBackground() const { return argb(c().dialogBackground); }
    double dialogRadius() const { return radius(c().dialog); }
    QColor popupMenuColor() const { return argb(c().popupMenuColor); }
    double popupMenuRadius() const { return radius(c().popupMenu); }
    QColor menuBackground() const { return argb(c().menuBackground); }
    double menuRadius() const { return radius(c().menu); }
    QColor navigationBarBackground() const { return argb(c().navigationBarBackground); }
    QColor navigationIndicatorColor() const { return argb(c().navigationIndicatorColor); }
    double navigationIndicatorRadius() const { return radius(c().navigationIndicator); }
    QColor navigationSelectedIconColor() const { return argb(c().navigationSelectedIcon); }
    QColor navigationIconColor() const { return argb(c().navigationIcon); }
    // 24 applies when the theme leaves the size unset; a size set to 0 is kept, since value_or
    // tests for presence and not for zero.
    double navigationIconSize() const { return c().navigationIconSize.value_or(24); }
    QColor bottomSheetBackground() const { return argb(c().bottomSheetBackground); }
    double bottomSheetTopRadius() const { return radius(c().bottomSheet); }
    QColor scaffoldBackground() const { return argb(c().scaffoldBackground); }
    double snackBarRadius() const { return radius(c().snackBar); }
    double chipRadius() const { return radius(c().chip); }
    double floatingActionButtonRadius() const { return radius(c().floatingActionButton); }
    // progressRadius and the buttonRadius below hold a single number, not a corner set, so they
    // skip radius() and fall back to 0 themselves.
    double progressRadius() const { return c().progressRadius.value_or(0); }
    QColor tooltipColor() const { return argb(c().tooltipColor); }
    double tooltipRadius() const { return radius(c().tooltip); }
    double inputBorderRadius() const;
    double inputBorderWidth() const;
    double inputGapMargin() const;
    double buttonRadius() const { return c().filledButton.radius.value_or(0); }
    QColor focusRingColor() const;
    double focusRingWidth() const;
    bool filledButtonRingStandsOff() const;

signals:
    void changed();

private:
    const ComponentThemes &c() const { return theme_.components; }
    QColor level(color::SurfaceLevel level) const {
        return QColor::fromRgba(color::surfaceColorOf(level, theme_.scheme));
    }
    // An invalid QColor has full alpha, so handing one on for an unset value could paint black;
    // transparent paints nothing. fromRgba keeps the alpha byte of a set value, which fromRgb
    // would replace with opaque.
    static QColor argb(const std::optional<color::Argb> &value) {
        return value ? QColor::fromRgba(*value) : QColor(Qt::transparent);
    }
    // Reduces a corner set to one number, its top left corner. Corners of 28, 28, 0 and 0 come out
    // as 28 and the zeros are lost, so a caller drawing unequal corners has to know the shape.
    static double radius(const std::optional<RadiusSet> &value) { return value ? value->topLeft : 0; }

    // Until the first setTheme the getters answer from a default-built AppTheme.
    AppTheme theme_;
};

// A subtree's compact buttons: `CompactFilledButtons.active: true` on an
// item makes the filled buttons below compact (padding 8 by 0, density -2,
// shrink-wrapped), `CompactIconButtons.active: true` the icon buttons
// (padding 4 by 0, density -2, shrink-wrapped, icon 20 x the adaptive
// text scale). A button reads the resolved style from its own attached
// object; outside a scope the values are the ordinary button's.
class CompactButtonScope : public veltrin::BooleanScope {
    Q_OBJECT
    Q_PROPERTY(bool isIn READ isIn NOTIFY styleChanged)
    Q_PROPERTY(double horizontalPadding READ horizontalPadding NOTIFY styleChanged)
    Q_PROPERTY(double verticalPadding READ verticalPadding NOTIFY styleChanged)
    Q_PROPERTY(int density READ density NOTIFY styleChanged)
    Q_PROPERTY(bool shrinkWrap READ shrinkWrap NOTIFY styleChanged)
    Q_PROPERTY(double iconSize READ iconSize NOTIFY styleChanged)
public:
    // The optionals are dereferenced unchecked in these getters, so style() has to return a
    // ButtonStyle with padding, horizontal density, shrinkWrap and iconSize set. themeStyle()
    // supplies them by merging over a plain button, and an override that builds a style another
    // way must fill them too. Left stands for both horizontal sides, and top for both vertical
    // ones.
    double horizontalPadding() const { return style().padding->left(); }
    double verticalPadding() const { return style().padding->top(); }
    int density() const { return *style().densityHorizontal; }
    bool shrinkWrap() const { return *style().shrinkWrap; }
    double iconSize() const { return *style().iconSize; }
    // The style in effect here.
    virtual ButtonStyle style() const = 0;

signals:
    void styleChanged();

protected:
    explicit CompactButtonScope(QObject *owner) : BooleanScope(owner) {}
    // Turns the scope's own change notice into the signal QML binds to, so a change of scope
    // refreshes isIn and the style values together.
    void notifyDependants() override { emit styleChanged(); }
    // The installed theme's style and text scale (the defaults of a plain
    // button where no theme is installed).
    static ButtonStyle themeStyle(bool icon);
    static double textScale();
};

// Attached form for filled buttons. An instance serves both as the marker that opens a scope on an
// item and as the object from which a button reads its style.
class CompactFilledButtons : public CompactButtonScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CompactFilledButtons is an attached type")
    QML_ATTACHED(veltrin::CompactFilledButtons)
public:
    explicit CompactFilledButtons(QObject *owner);
    ~CompactFilledButtons() override;
    static CompactFilledButtons *qmlAttachedProperties(QObject *object);
    ButtonStyle style() const override;

protected:
    // Gives the attached object of this very type, or null. Filled and icon scopes therefore stay
    // apart: an item may carry both, and neither answers for the other.
    ScopeAttached *existingOn(QQuickItem *item) const override;
};

// Differs from the filled form in passing true to themeStyle() and in handing the text scale to
// the compact style, so inside a scope its result also depends on that scale.
class CompactIconButtons : public CompactButtonScope {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CompactIconButtons is an attached type")
    QML_ATTACHED(veltrin::CompactIconButtons)
public:
    explicit CompactIconButtons(QObject *owner);
    ~CompactIconButtons() override;
    static CompactIconButtons *qmlAttachedProperties(QObject *object);
    ButtonStyle style() const override;

protected:
    ScopeAttached *existingOn(QQuickItem *item) const override;
};

} // namespace veltrin

namespace veltrin {

// The application's own sliders (the colour picker's gradient sliders, the
// text-scale setting): colours from the theme's scheme (the overlay's when
// `elevated`), thumb sizes and overlays by state, the value indicator's
// style. QML: SliderStyle { id: style } ... color: style.thumbColor.
class SliderStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool elevated READ elevated WRITE setElevated NOTIFY changed)
    Q_PROPERTY(double trackHeight READ trackHeight WRITE setTrackHeight NOTIFY changed)
    Q_PROPERTY(QColor thumbColor READ thumbColor NOTIFY changed)
    Q_PROPERTY(QColor disabledThumbColor READ disabledThumbColor NOTIFY changed)
    Q_PROPERTY(QColor inactiveTrackColor READ inactiveTrackColor NOTIFY changed)
    Q_PROPERTY(QColor secondaryActiveTrackColor READ secondaryActiveTrackColor NOTIFY changed)
    Q_PROPERTY(QColor disabledInactiveTrackColor READ disabledInactiveTrackColor NOTIFY changed)
    Q_PROPERTY(QColor activeTickMarkColor READ activeTickMarkColor NOTIFY changed)
    Q_PROPERTY(QColor inactiveTickMarkColor READ inactiveTickMarkColor NOTIFY changed)
    Q_PROPERTY(QColor disabledActiveTickMarkColor READ disabledActiveTickMarkColor NOTIFY changed)
    Q_PROPERTY(QColor disabledInactiveTickMarkColor READ disabledInactiveTickMarkColor NOTIFY changed)
    Q_PROPERTY(QColor valueIndicatorColor READ valueIndicatorColor NOTIFY changed)
    Q_PROPERTY(QColor valueIndicatorTextColor READ valueIndicatorTextColor NOTIFY changed)
    // The emphasized subheadline of the type scale.
    Q_PROPERTY(QFont valueIndicatorFont READ valueIndicatorFont NOTIFY changed)
public:
    // First match wins, in this order.
    enum State { Disabled, Dragged, Hovered, Focused, Pressed, Idle };
    // Registers the names with QML, which passes them as ints to thumbSize() and overlayColor().
    // controlStateOf() maps them by name, so reordering the enum does not disturb that mapping.
    Q_ENUM(State)

    explicit SliderStyle(QObject *parent = nullptr);

    bool elevated() const { return elevated_; }
    void setElevated(bool elevated);
    double trackHeight() const { return trackHeight_; }
    void setTrackHeight(double height);
    // A colour getter derives the full SliderColors and picks one field, so reading ten of them
    // computes the set ten times; in return there is no stale copy to clear when the theme or
    // elevated changes.
    QColor thumbColor() const { return c(colors().thumb); }
    QColor disabledThumbColor() const { return c(colors().disabledThumb); }
    QColor inactiveTrackColor() const { return c(colors().inactiveTrack); }
    QColor secondaryActiveTrackColor() const { return c(colors().secondaryActiveTrack); }
    QColor disabledInactiveTrackColor() const { return c(colors().disabledInactiveTrack); }
    QColor activeTickMarkColor() const { return c(colors().activeTickMark); }
    QColor inactiveTickMarkColor() const { return c(colors().inactiveTickMark); }
    QColor disabledActiveTickMarkColor() const { return c(colors().disabledActiveTickMark); }
    QColor disabledInactiveTickMarkColor() const { return c(colors().disabledInactiveTickMark); }
    QColor valueIndicatorColor() const { return c(colors().valueIndicator); }
    QColor valueIndicatorTextColor() const { return c(colors().valueIndicatorText); }
    QFont valueIndicatorFont() const;

    // The thumb's size and the overlay's colour in a state; like every
    // function, no binding: read again on `changed`.
    Q_INVOKABLE QSizeF thumbSize(int state) const;
    // overlayColor depends on the scheme, and so on elevated; thumbSize depends on the state
    // alone.
    Q_INVOKABLE QColor overlayColor(int state) const;

signals:
    void changed();

private:
    // Falls back to a seeded scheme with no theme installed, so the colour getters work without
    // one; elevated has no effect then.
    color::ColorScheme scheme() const;
    SliderColors colors() const { return sliderColors(scheme()); }
    static QColor c(color::Argb argb) { return QColor::fromRgba(argb); }

    bool elevated_ = false;
    // Just carried for QML: no colour, size or font here is computed from it, though setting a new
    // value emits changed and so refreshes the whole style.
    double trackHeight_ = 16;
};

} // namespace veltrin
