#pragma once

// The desktop's light/dark preference from the XDG desktop portal
// (org.freedesktop.appearance color-scheme: 0 no preference, 1 prefer dark,
// 2 prefer light). Qt 6.4 has no colour-scheme hint of its own. Without a
// session bus or portal there is simply no answer.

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

signals:
    void changed();

private slots:
    void onSettingChanged(const QString &group, const QString &key, const QDBusVariant &value);

private:
    void take(const QVariant &value);

    std::optional<bool> prefersDark_;
};

} // namespace veltrin
