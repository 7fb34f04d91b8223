#pragma once

// The platform side of the self-update: what kind of installation runs
// (its target), whether a downloaded file carries the publisher's identity,
// how the file is handed to the installer, and the relaunch after exit.
//
// On Linux:
// - target: a copy whose executable lies under /usr and belongs to a Debian
//   package is `deb`; any other copy came from the portable archive
//   (`archive`). The architecture is "amd64" or "arm64".
// - identity: Linux programs carry no publisher signature, so a file has the
//   publisher's identity only when its SHA-256 is one that a manifest with a
//   verified Ed25519 signature named (ManifestTrust). Anything else fails
//   `identityMismatch`, and the offer ends at the release page.
// - hand-off: the file is opened with the desktop's opener ("xdg-open", an
//   argument list, never a shell text): a `.deb` goes to the package
//   installer and the application runs its exit sequence (`exiting`); an
//   archive opens in the archive manager and the application stays
//   (`handedOff`).
// - relaunch: a detached waiter process starts the same executable with the
//   same arguments once this process has ended.

#include "veltrin/update/asset.h"
#include "veltrin/update/manifest_signature.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>

namespace veltrin {

// What the installer hand-off did.
VELTRIN_ENUM(UpdateInstallResult, exiting, handedOff, openedImage)

// The application's exit sequence.
using UpdateExitFunction = std::function<QCoro::Task<void>()>;

class UpdatePlatform {
public:
    virtual ~UpdatePlatform() = default;
    virtual UpdateTarget target() const = 0;
    // Completes when the file's publisher identity is acceptable.
    virtual QCoro::Task<void> verify(QString file) = 0;
    virtual QCoro::Task<UpdateInstallResult> install(QString file) = 0;
};

// A copy that cannot update itself: it offers no download.
class ManualUpdatePlatform : public UpdatePlatform {
public:
    explicit ManualUpdatePlatform(UpdateTarget target) : target_(std::move(target)) {}
    UpdateTarget target() const override { return target_; }
    // Fail with UnsupportedOperationError "manual update".
    QCoro::Task<void> verify(QString file) override;
    QCoro::Task<UpdateInstallResult> install(QString file) override;

private:
    UpdateTarget target_;
};

struct LinuxUpdatePlatformOptions {
    // The running executable, links resolved.
    QString executable;
    UpdateExitFunction exit;
    UpdateTarget target;
    // The program that opens a file with the desktop's handler.
    QString opener = QStringLiteral("xdg-open");
    // The digests that verified manifests vouch for.
    ManifestTrust *trust = &manifestTrust();
};

class LinuxUpdatePlatform : public UpdatePlatform {
public:
    explicit LinuxUpdatePlatform(LinuxUpdatePlatformOptions options) : options_(std::move(options)) {}
    UpdateTarget target() const override { return options_.target; }
    const QString &executable() const { return options_.executable; }
    QCoro::Task<void> verify(QString file) override;
    QCoro::Task<UpdateInstallResult> install(QString file) override;

private:
    LinuxUpdatePlatformOptions options_;
};

// Fails `identityMismatch` ("unsigned") unless a verified manifest named
// the file's SHA-256.
QCoro::Task<void> verifyLinuxUpdate(QString file, ManifestTrust *trust);

// "amd64" on x86-64, "arm64" on 64-bit Arm, else nothing.
std::optional<QString> desktopArch();

// `deb` when the executable lies under /usr and `ownedByPackage` says a
// package installed it, else `archive`.
UpdateInstallKind linuxInstallKindOf(const QString &executable,
                                     const std::function<bool(const QString &)> &ownedByPackage);

// Whether dpkg lists the file as part of an installed package.
bool ownedByDebianPackage(const QString &path);

// The running executable's path with links resolved.
QString runningExecutablePath();

// The platform of this copy, with the application's exit sequence.
QCoro::Task<std::shared_ptr<UpdatePlatform>> resolveUpdatePlatform(UpdateExitFunction exit);

// Starts `executable` with `arguments` once the process `pid` has ended,
// from a detached waiter that outlives this process. Throws
// std::runtime_error when the waiter cannot be started or the executable is
// not there.
void relaunchAfterExit(qint64 pid, const QString &executable, const QStringList &arguments);
// The same for this process, its executable and its arguments.
void relaunchSelfAfterExit();

} // namespace veltrin
