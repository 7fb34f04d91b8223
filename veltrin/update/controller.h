#pragma once

// One update offer, from "a newer release exists" to a running installer:
// choose the file, get its expected checksum, reuse or download it, check
// checksum and publisher identity, hand it to the installer. Its progress
// is one UpdateState value; listeners hear only of values that differ.
//
// Every run carries a generation number: download, cancel, an install that
// passes the blocker and dispose each raise it, and every step that waited
// checks it, so an abandoned run neither publishes state nor deletes a file
// that a newer run relies on. Files: what is verified is kept (a cancel
// keeps a verified file for reuse), what is not is deleted.
//
// Commands never fail: every failure ends in the state. The controller's
// work runs on shared inner state, so dropping the controller (after
// dispose) while a run waits is safe.

#include "veltrin/common/json.h"
#include "veltrin/update/download.h"
#include "veltrin/update/platform.h"

#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

VELTRIN_ENUM(UpdatePhase, idle, downloading, verifying, ready, installing, done, failed)

struct UpdateState {
    UpdatePhase phase = UpdatePhase::idle;
    qint64 received = 0;
    std::optional<qint64> total;
    std::optional<UpdateException> error;
    std::optional<UpdateInstallResult> result;

    friend bool operator==(const UpdateState &a, const UpdateState &b) {
        return a.phase == b.phase && a.received == b.received && a.total == b.total && a.error == b.error &&
               a.result == b.result;
    }
};

size_t qHash(const UpdateState &state, size_t seed = 0) noexcept;

// An error kind that forbids installing now (safe mode, a connection
// starting or stopping), or none.
using UpdateInstallBlocker = std::function<std::optional<UpdateErrorKind>()>;

class UpdateController {
public:
    UpdateController(std::shared_ptr<UpdateDownloader> downloader, UpdateInstallBlocker installBlocker, bool isManifest,
                     std::shared_ptr<UpdatePlatform> platform, bool prerelease, Json release);
    ~UpdateController();
    UpdateController(const UpdateController &) = delete;
    UpdateController &operator=(const UpdateController &) = delete;

    UpdateState state() const;
    // Called with each new state; answers an id for removeListener.
    int addListener(std::function<void(const UpdateState &)> listener);
    void removeListener(int id);

    bool canDownload() const;
    // Starts a run unless one is downloading, verifying or installing.
    QCoro::Task<void> download();
    // Abandons the running run; lands in idle.
    void cancel();
    // Checks the ready file once more and hands it to the platform.
    QCoro::Task<void> install();
    // Ends the controller: the running request stops, nothing more is published.
    void dispose();

    // The verified file while the state is ready.
    std::optional<QString> readyFile() const;

    struct Inner;

private:
    std::shared_ptr<Inner> inner_;
};

} // namespace veltrin
