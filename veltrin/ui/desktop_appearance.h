#pragma once

// The desktop's light/dark preference from the XDG desktop portal
// (org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark,
// 2 prefer light) and its text scale factor (org.gnome.desktop.interface
// text-scaling-factor, which the GNOME portal passes on) and whether it
// wants animations (org.gnome.desktop.interface enable-animations: false
// asks for reduced motion). Qt 6.4 has no
// colour-scheme or text-scale hint of its own. Without a session bus or
// portal there is simply no answer.

#include <QDBusVariant>
#include <QObject>
#include <optional>

namespace veltrin {

class DesktopAppearance : public QObject {
    Q_OBJECT
public:
    explicit DesktopAppearance(QObject *parent = nullptr);

    // Dark or light when the portal states a preference.
    std::optional<bool> prefersDark() const { return prefersDark_; }
    // Maps the portal's value; none for "no preference" or anything else.
    static std::optional<bool> fromPortalValue(uint value);
    // The desktop's text scale factor as the portal states it.
    std::optional<double> portalTextScale() const { return portalTextScale_; }
    // The factor text must still be scaled by on `platformName` (Qt's
    // platform plugin): on X11 the desktop's text factor is part of Xft.dpi,
    // which Qt already turns into the device pixel ratio, so nothing is left
    // to apply there; elsewhere the portal's factor, 1 without one.
    static double textScaleFor(std::optional<double> portalFactor, const QString &platformName);
    double textScale() const;
    // Whether the desktop wants animations, when the portal says.
    std::optional<bool> animationsEnabled() const { return animationsEnabled_; }

signals:
    void changed();

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void read(const QString &group, const QString &key);
    void take(const QString &group, const QString &key, const QVariant &value);

    std::optional<bool> prefersDark_;
    std::optional<double> portalTextScale_;
    std::optional<bool> animationsEnabled_;
};

} // namespace veltrin
