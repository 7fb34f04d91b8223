#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// The device headers of subscription downloads, in this order, each only
// when its value exists: "x-hwid" (compactHwid of the machine id),
// "x-device-os" ("Linux"), "x-ver-os" (the distribution's name and version
// from os-release), "x-device-model" (the DMI product name).
using DeviceHeaders = QList<QPair<QString, QString>>;

// SHA-256 of the UTF-8 bytes, the first 16 hexadecimal digits, upper case.
QString compactHwid(const QString &source);

// Where the machine's identity is read; tests point these at files of
// their own.
struct DeviceIdentitySources {
    QStringList machineIdPaths{QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")};
    QStringList osReleasePaths{QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")};
    QString productNamePath = QStringLiteral("/sys/class/dmi/id/product_name");
};

// The values of an os-release text (KEY=value lines, values optionally in
// double or single quotes with backslash escapes).
QHash<QString, QString> parseOsRelease(const QString &text);

// Computes the headers from the sources (files that are missing,
// unreadable, too long or malformed only remove their header).
DeviceHeaders readDeviceHeaders(const DeviceIdentitySources &sources);

// Computed once per process, on first use; every later call gets the same
// map. A failure is logged as "device identity unavailable: ..." and gives
// an empty map, also to later calls.
class DeviceIdentity {
public:
    explicit DeviceIdentity(DeviceIdentitySources sources = {}) : sources_(std::move(sources)) {}
    QCoro::Task<DeviceHeaders> headers();

private:
    DeviceIdentitySources sources_;
    std::optional<DeviceHeaders> result_;
};

DeviceIdentity &deviceIdentity();

} // namespace veltrin
