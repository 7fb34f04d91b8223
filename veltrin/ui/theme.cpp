/*
 * Turns theme settings and platform inputs into one complete look and swaps it in as a unit. The
 * setters feed recompute, which builds a candidate without touching the current look; the first
 * candidate is taken at once, while a later one that differs waits in pending_. A handler of
 * aboutToChange may call deferUntilFrame to hold it back until a frame has been shown; otherwise
 * apply follows immediately. Applying replaces the cached values, then the component themes, and
 * only then emits changed.
 */
#include "veltrin/ui/theme.h"

#include "veltrin/common/logger.h"
#include "veltrin/ui/fonts.h"
#include "veltrin/ui/scope.h"
#include "veltrin/ui/theme_components.h"

#include <QEvent>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLocale>
#include <QPalette>
#include <QStyleHints>
#include <cmath>

namespace veltrin {

namespace {
// A QPointer, so the slot reads null once the theme is destroyed and create() then makes a new one
// instead of returning a dangling pointer.
QPointer<Theme> &installedTheme() {
    static QPointer<Theme> theme;
    return theme;
}
} // namespace

Theme::Theme(QObject *parent)
    : QObject(parent), components_(new ComponentTheme(this)), overlay_(new ComponentTheme(this)),
      measure_(new Measure(this)) {
    // The families the text styles name (JetBrainsMono, Twemoji) stand for
    // installed ones from the first theme on, in the application and in
    // every view test alike.
    static const bool fontsRegistered = (registerAppFonts(), true);
    Q_UNUSED(fontsRegistered);
    props_ = ThemeProps().copyWith({.primaryColor = std::nullopt});
    // Fills scheme_, app_ and the component themes before the constructor returns, so the getters
    // have real values from the start.
    recompute();
}

Theme *Theme::create(QQmlEngine *, QJSEngine *) {
    Theme *theme = installedTheme();
    if (!theme) {
        theme = new Theme(nullptr);
        installedTheme() = theme;
    } else {
        // An installed theme belongs to C++ code; without this the QML engine could delete it at
        // shutdown.
        QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    }
    return theme;
}

void Theme::install(Theme *theme) { installedTheme() = theme; }

Theme *Theme::installed() { return installedTheme(); }

// No comparison here: recompute compares the finished result, so settings that lead to the same
// look cause no signal.
void Theme::setProps(const ThemeProps &props) {
    props_ = props;
    recompute();
}

void Theme::setSystemDark(bool dark) {
    if (dark != systemDark_) {
        systemDark_ = dark;
        recompute();
    }
}

void Theme::setSystemAccent(color::Argb accent) {
    if (accent != systemAccent_) {
        systemAccent_ = accent;
        recompute();
    }
}

void Theme::setSystemTextScale(double scale) {
    if (scale != systemTextScale_) {
        systemTextScale_ = scale;
        recompute();
    }
}

void Theme::setLocales(const QStringList &localeTags) {
    if (localeTags != localeTags_) {
        localeTags_ = localeTags;
        recompute();
    }
}

QStringList Theme::locales() const { return localeTags_.isEmpty() ? QLocale().uiLanguages() : localeTags_; }

double Theme::textScaleOf(const TextScale &setting, double systemScale) {
    const double wanted = setting.enable() ? setting.scale() : systemScale;
    // Not a number or not positive (a broken record, a desktop without an
    // answer): the default size.
    if (!(wanted > 0) || !std::isfinite(wanted)) {
        return 1;
    }
    // A desktop factor of 2 becomes 1.4 and 0.5 becomes 0.8, while 0 or infinity has already
    // returned 1.
    return std::clamp(wanted, kMinTextScale, kMaxTextScale);
}

QColor Theme::page() const { return QColor::fromRgba(color::surfaceColorOf(color::SurfaceLevel::page, scheme_)); }

QColor Theme::chrome() const { return QColor::fromRgba(color::chromeSurface(scheme_)); }

QColor Theme::role(const QString &name) const {
    const auto role = color::roleFromName(name);
    return role ? scheme_.color(*role) : QColor(Qt::transparent);
}

QColor Theme::surfaceColor(int level, bool elevated) const {
    // QML passes a plain int, so a level out of range is moved to the nearest end before the enum
    // cast.
    const int clamped = std::clamp(level, int(SurfaceScope::Page), int(SurfaceScope::Inset));
    return QColor::fromRgba(
        color::surfaceColorOf(color::SurfaceLevel(clamped), elevated ? color::elevated(scheme_) : scheme_));
}

double Theme::spacingScale() const { return std::min(typography::adaptiveScale(textScale()), 1.0); }

QVariant Theme::delayColor(const QVariant &delayMs) const {
    if (!delayMs.isValid() || delayMs.isNull()) {
        return {};
    }
    bool ok = false;
    const double ms = delayMs.toDouble(&ok);
    if (!ok) {
        return {};
    }
    // Bounded before the cast because converting a double outside int's range is undefined: 1e12
    // becomes 1000000000, and -500 becomes -1, still negative and so still a failed test.
    const auto color = color::delayColor(scheme_, int(std::clamp(ms, -1.0, 1e9)));
    return color ? QVariant(QColor::fromRgba(*color)) : QVariant();
}

QColor Theme::withOpacity(const QColor &c, double opacity) const {
    return QColor::fromRgba(color::withOpacity(c.rgba(), opacity));
}

double Theme::tone(const QColor &c) const { return color::toneOf(c.rgba()); }

QColor Theme::shiftTone(const QColor &c, double delta) const {
    return QColor::fromRgba(color::shiftTone(c.rgba(), delta));
}

QString Theme::hex(const QColor &c) const { return color::hexOf(c.rgba()); }

Theme::Built Theme::build(const color::ColorScheme &scheme) const {
    // The text roles start from the interface font (the user's, else the
    // platform's) with the CJK fallbacks of the preferred locales, in
    // onSurface; the type pass sets every size and weight.
    const QString platformFamily = platformInterfaceFamily();
    TextStyle base;
    base.family = props_.fontFamily().value_or(platformFamily);
    const QStringList localeTags = locales();
    base.fallback = appFontFamilyFallback(props_.fontFamily(), localeTags, platformFamily);
    base.color = scheme.color(color::Role::onSurface);
    TextTheme text;
    text.roles.fill(base);
    Built built;
    built.base = buildAppTheme(scheme, text);
    built.textScale = textScaleOf(props_.textScale(), systemTextScale_);
    built.locales = localeTags;
    return built;
}

// The two objects stay the same for the theme's lifetime, as their CONSTANT properties promise;
// only their content is replaced. It reads app_, so take must run first.
void Theme::publishComponents() {
    components_->setTheme(app_);
    overlay_->setTheme(elevatedTheme(app_));
}

void Theme::take(Built built) {
    app_ = std::move(built.base);
    textScale_ = built.textScale;
    locales_ = std::move(built.locales);
    scheme_ = app_.scheme;
    // Every role shares the interface font; what was measured under another
    // scale, font or language is gone before anyone reads the new theme.
    const TextStyle &body = app_.text[TextRole::bodyLarge];
    measure_->setInputs({textScale_, body.family, body.fallback, locales_});
}

void Theme::recompute() {
    bool dark = systemDark_;
    if (props_.themeMode() == ThemeMode::light) {
        dark = false;
    } else if (props_.themeMode() == ThemeMode::dark) {
        dark = true;
    }
    // The stored colour's alpha is overridden to opaque: 0x0003a9f4 becomes 0xff03a9f4.
    const color::Argb seed =
        props_.primaryColor() ? color::Argb(quint32(*props_.primaryColor()) | 0xff000000u) : systemAccent_;
    color::ColorScheme next =
        color::toPureBlack(color::seededColorScheme(seed, dark, props_.colorStyle()), props_.pureBlack());
    Built built = build(next);
    if (!initialised_) {
        initialised_ = true;
        take(std::move(built));
        publishComponents();
        return;
    }
    // With a change still pending, even a return to the current look must go on: going from light
    // to dark and back while waiting has to replace the dark candidate, or it would be applied
    // later.
    if (built.base == app_ && built.textScale == textScale_ && built.locales == locales_ && !pending_) {
        return;
    }
    // Set before the signal, since deferUntilFrame does nothing without a pending change.
    pending_ = std::move(built);
    if (deferred_) {
        // A capture is already waiting for its frame; the newest value wins.
        return;
    }
    if (animationsAllowed_) {
        emit aboutToChange();
    }
    // Directly connected handlers have run by now, so deferred_ tells whether one of them asked to
    // wait.
    if (!deferred_) {
        apply();
    }
}

void Theme::deferUntilFrame(QQuickWindow *window) {
    if (!window || !pending_ || deferred_) {
        return;
    }
    deferred_ = true;
    // The lambda must disconnect itself after one frame, but its connection exists only once
    // connect returns; the shared pointer lets it read the handle then.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, connection] {
            disconnect(*connection);
            deferred_ = false;
            apply();
        },
        Qt::QueuedConnection);
    // An idle window may draw no frame by itself, and the change would then stay pending.
    window->update();
}

void Theme::apply() {
    if (!pending_) {
        return;
    }
    // Compared before take overwrites the current values. A candidate that came back to the
    // current look is false here and ends without a signal.
    const bool differs = pending_->base != app_ || pending_->textScale != textScale_ || pending_->locales != locales_;
    take(std::move(*pending_));
    // Moving from an optional leaves it engaged, so it is emptied explicitly, and before changed
    // is emitted, so that a handler calling a setter finds no stale candidate.
    pending_.reset();
    if (differs) {
        publishComponents();
        emit changed();
    }
}

} // namespace veltrin
