#pragma once

// The one theme object: the persisted theme settings (seed colour, colour
// style, light/dark/system mode, pure black, font) turned into the colour
// scheme of the current brightness, exposed to QML as the singleton
// `Theme`. A change after the first is announced (aboutToChange) before it
// is applied, so that a cross-fade can capture the old look first.

#include "veltrin/settings/appearance_settings.h"
#include "veltrin/ui/color_scheme.h"
#include "veltrin/ui/component_theme.h"
#include "veltrin/ui/desktop_appearance.h"
#include "veltrin/ui/measure.h"
#include "veltrin/ui/theme_components.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veltrin {

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor primary READ primary NOTIFY changed)
    Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
    Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
    Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
    Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
    Q_PROPERTY(QColor outline READ outline NOTIFY changed)
    Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
    Q_PROPERTY(QColor error READ error NOTIFY changed)
    Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
    Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
    // The page background (surface level page) and the window chrome.
    Q_PROPERTY(QColor page READ page NOTIFY changed)
    Q_PROPERTY(QColor chrome READ chrome NOTIFY changed)
    Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
    // The platform's accent colour, which a theme without a seed follows.
    Q_PROPERTY(QColor systemAccent READ systemAccent NOTIFY changed)
    Q_PROPERTY(int crossFadeDuration READ crossFadeDuration CONSTANT)
    // The semantic colours.
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor successContainer READ successContainer NOTIFY changed)
    Q_PROPERTY(QColor onSuccessContainer READ onSuccessContainer NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor warningContainer READ warningContainer NOTIFY changed)
    Q_PROPERTY(QColor onWarningContainer READ onWarningContainer NOTIFY changed)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY changed)
    Q_PROPERTY(QColor modalScrim READ modalScrim NOTIFY changed)
    Q_PROPERTY(QColor alertScrim READ alertScrim NOTIFY changed)
    // The text scale every AppText applies: the user's when the setting is
    // on, else the desktop's, within 0.8 ... 1.4; and the adaptive scale of
    // spacing tied to it (never above 1).
    Q_PROPERTY(double textScale READ textScale NOTIFY changed)
    Q_PROPERTY(double spacingScale READ spacingScale NOTIFY changed)
    // The component themes of pages and of overlays (the elevated theme).
    Q_PROPERTY(veltrin::ComponentTheme *components READ components CONSTANT)
    Q_PROPERTY(veltrin::ComponentTheme *overlay READ overlay CONSTANT)
    // The text measurements under the current text scale, font and locales.
    Q_PROPERTY(veltrin::Measure *measure READ measure CONSTANT)
public:
    static constexpr double kMinTextScale = 0.8;
    static constexpr double kMaxTextScale = 1.4;
    // The user's scale when the setting is on, else the desktop's, clamped.
    static double textScaleOf(const TextScale &setting, double systemScale);

    // Not default-constructible: QML must take the installed instance
    // through create(), not make one of its own.
    explicit Theme(QObject *parent);

    // QML: the instance installed by the application (or a test).
    static Theme *create(QQmlEngine *, QJSEngine *);
    static void install(Theme *theme);
    static Theme *installed();

    // The settings and the platform's preference for dark.
    void setProps(const ThemeProps &props);
    void setSystemDark(bool dark);
    void setSystemAccent(color::Argb accent);
    // The desktop's own text scale factor (unclamped; 1 when it states none).
    void setSystemTextScale(double scale);
    // The locales in order of preference (the application's language
    // first); none set: the platform's.
    void setLocales(const QStringList &localeTags);
    QStringList locales() const;
    // Tests and the platform: whether a change may fade (animations on,
    // application visible).
    void setAnimationsAllowed(bool allowed) { animationsAllowed_ = allowed; }

    const color::ColorScheme &scheme() const { return scheme_; }
    bool dark() const { return scheme_.isDark(); }
    QColor primary() const { return scheme_.color(color::Role::primary); }
    QColor onPrimary() const { return scheme_.color(color::Role::onPrimary); }
    QColor primaryContainer() const { return scheme_.color(color::Role::primaryContainer); }
    QColor onPrimaryContainer() const { return scheme_.color(color::Role::onPrimaryContainer); }
    QColor surface() const { return scheme_.color(color::Role::surface); }
    QColor onSurface() const { return scheme_.color(color::Role::onSurface); }
    QColor onSurfaceVariant() const { return scheme_.color(color::Role::onSurfaceVariant); }
    QColor outline() const { return scheme_.color(color::Role::outline); }
    QColor outlineVariant() const { return scheme_.color(color::Role::outlineVariant); }
    QColor error() const { return scheme_.color(color::Role::error); }
    QColor errorContainer() const { return scheme_.color(color::Role::errorContainer); }
    QColor onErrorContainer() const { return scheme_.color(color::Role::onErrorContainer); }
    QColor page() const;
    QColor chrome() const;
    QString fontFamily() const { return props_.fontFamily().value_or(QString()); }
    QColor systemAccent() const { return QColor::fromRgba(systemAccent_); }
    int crossFadeDuration() const { return 200; }
    QColor success() const { return semantic(color::success); }
    QColor successContainer() const { return semantic(color::successContainer); }
    QColor onSuccessContainer() const { return semantic(color::onSuccessContainer); }
    QColor warning() const { return semantic(color::warning); }
    QColor warningContainer() const { return semantic(color::warningContainer); }
    QColor onWarningContainer() const { return semantic(color::onWarningContainer); }
    QColor destructive() const { return semantic(color::destructive); }
    QColor modalScrim() const { return semantic(color::modalScrim); }
    QColor alertScrim() const { return semantic(color::alertScrim); }
    double textScale() const { return textScale_; }
    double spacingScale() const;
    ComponentTheme *components() const { return components_; }
    ComponentTheme *overlay() const { return overlay_; }
    Measure *measure() const { return measure_; }
    // The theme of the current brightness after every pass.
    const AppTheme &appTheme() const { return app_; }

    // The colour of a proxy delay in milliseconds: undefined for none, the
    // error colour for a failed test (negative), success below 600 ms,
    // warning from 600 ms. Like every function here it is no binding on
    // the theme: views read it again on `changed` (or combine it with a
    // Theme property).
    Q_INVOKABLE QVariant delayColor(const QVariant &delayMs) const;
    // Colour utilities: alpha replaced (not multiplied); HCT tone; tone
    // shifted with hue and chroma kept; "#RRGGBB".
    Q_INVOKABLE QColor withOpacity(const QColor &color, double opacity) const;
    Q_INVOKABLE double tone(const QColor &color) const;
    Q_INVOKABLE QColor shiftTone(const QColor &color, double delta) const;
    Q_INVOKABLE QString hex(const QColor &color) const;

    // Any role by name ("surfaceContainerHigh"); transparent for an unknown
    // name.
    Q_INVOKABLE QColor role(const QString &name) const;
    // The colour of a surface level (SurfaceScope.Level); in an overlay
    // (ElevatedSurface.isIn) from the elevated scheme, one container step up
    // in dark themes.
    Q_INVOKABLE QColor surfaceColor(int level, bool elevated = false) const;
    // Called during aboutToChange: apply the pending change only after
    // `window` has shown its next frame (the old look is captured in it).
    Q_INVOKABLE void deferUntilFrame(QQuickWindow *window);

signals:
    void aboutToChange();
    void changed();

private:
    struct Built {
        AppTheme base;
        double textScale = 1;
        QStringList locales;
        bool operator==(const Built &) const = default;
    };
    Built build(const color::ColorScheme &scheme) const;
    void recompute();
    void apply();
    void publishComponents();
    void take(Built built);
    QColor semantic(color::Argb (*of)(const color::ColorScheme &)) const { return QColor::fromRgba(of(scheme_)); }

    ThemeProps props_;
    bool systemDark_ = false;
    color::Argb systemAccent_ = 0xff03a9f4u;
    double systemTextScale_ = 1;
    QStringList localeTags_;
    bool animationsAllowed_ = true;
    bool initialised_ = false;
    color::ColorScheme scheme_;
    AppTheme app_;
    double textScale_ = 1;
    QStringList locales_;
    ComponentTheme *components_;
    ComponentTheme *overlay_;
    Measure *measure_;
    std::optional<Built> pending_;
    bool deferred_ = false;
};

} // namespace veltrin
