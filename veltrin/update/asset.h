#pragma once

// Which release file fits this copy of the application, where its checksum
// comes from, which hosts its download may touch and how large it may be.
// Nothing here touches the network or the disk.

#include "veltrin/common/json.h"
#include "veltrin/update/update_errors.h"

#include <QSet>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace veltrin {

// How this copy was installed. On Linux: `deb` for a copy that a Debian
// package put under /usr, `archive` for a copy unpacked from the portable
// archive anywhere else.
VELTRIN_ENUM(UpdateInstallKind, android, windows, macos, appImage, deb, rpm, packageManager, unsupported, archive)

// The largest file an update downloads: 512 MiB.
inline constexpr qint64 kUpdateSizeLimit = 536870912;

struct UpdateTarget {
    UpdateInstallKind kind = UpdateInstallKind::unsupported;
    // Architecture words ("amd64", "arm64") in preference order.
    QStringList architectures;

    // The release file name for an architecture; none for kinds that never
    // download.
    std::optional<QString> assetName(const QString &architecture) const;
    bool downloads() const;
};

struct UpdateAsset {
    QString name;
    QUrl url;
    std::optional<QUrl> checksumUrl; // release road
    std::optional<QString> sha256;   // manifest road, lower case
    std::optional<qint64> size;      // release road, when announced (>= 1)
    QSet<QString> hosts;             // hosts the download and its redirects may use
};

// The code host's web host and its two release-file delivery hosts.
QString codeHostWebHost();
QSet<QString> defaultUpdateHosts();
// "https://github.com/<owner>/<repository>" of the product.
QString repositoryWebAddress();

// https, a host of the set (lower case), no user information, no port or 443.
bool isAllowedUpdateUri(const QUrl &url, const QSet<QString> &hosts = defaultUpdateHosts());

bool releaseMatchesChannel(const Json &release, bool prerelease);

// Code-host road. Throws UpdateException.
UpdateAsset selectUpdateAsset(const Json &release, const UpdateTarget &target, bool prerelease);
// Manifest road. Throws UpdateException.
UpdateAsset manifestUpdateAsset(const Json &release, const UpdateTarget &target);

// The expected checksum (lower case) for the asset in a ".sha256" file
// (coreutils or BSD lines), or none.
std::optional<QString> parseChecksum(const QString &text, const QString &assetName);

// The address of the release's web page on the code host.
QString releasePageOf(const Json &release);

} // namespace veltrin
