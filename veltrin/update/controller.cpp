/*
 * Runs an update as two coroutines over one shared Inner. runDownload picks the asset, gets its
 * checksum, reuses or fetches the file, verifies it and leaves it in readyFile; runInstall hashes
 * and verifies that file again before the platform gets it. Both report through Inner::publish,
 * which calls the listeners on the spot, so a listener may call back into the controller in the
 * middle of a run. That is why runs compare generations after each wait, and why fields are set
 * before the publish that announces them.
 */
#include "veltrin/update/controller.h"

#include "veltrin/http/http_errors.h"
#include "veltrin/update/update_text.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>

namespace veltrin {

VELTRIN_ENUM_TABLE(UpdatePhase)

namespace {

// Progress is published in steps of at least this many bytes.
constexpr qint64 kProgressStep = 131072;

// A run that is no longer current stops with this; it is treated as a
// cancellation.
struct SupersededRun {};

// Rethrows the stored failure to sort it by type. The pointer must not be null, since rethrowing a
// null one is undefined.
QString failureText(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const http::HttpClientException &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

QString directoryOf(const QString &file) { return QFileInfo(file).absolutePath(); }

} // namespace

// Equal states give equal hashes; the reverse need not hold. Absent values fold to -1 and an
// absent detail to an empty string, so an error without a detail hashes like one whose detail is
// empty.
size_t qHash(const UpdateState &state, size_t seed) noexcept {
    return qHashMulti(
        seed, int(state.phase), state.received, state.total.value_or(-1), state.error ? int(state.error->kind()) : -1,
        state.error ? state.error->detail().value_or(QString()) : QString(), state.result ? int(*state.result) : -1);
}

// Each coroutine holds its own shared pointer to this, so a run that is still waiting finds it
// alive after the controller is gone.
struct UpdateController::Inner {
    std::shared_ptr<UpdateDownloader> downloader;
    UpdateInstallBlocker installBlocker;
    bool isManifest = false;
    std::shared_ptr<UpdatePlatform> platform;
    bool prerelease = false;
    Json release;

    UpdateState state;
    QMap<int, std::function<void(const UpdateState &)>> listeners;
    int nextListener = 0;
    quint64 generation = 0;
    std::optional<http::CancelToken> cancel;
    // Set together with expectedChecksum, after the platform accepted the file, and cleared
    // together with it when a new download starts.
    std::optional<QString> readyFile;
    std::optional<QString> expectedChecksum;
    bool disposed = false;

    // An equal state is dropped, so announcing the current phase twice reaches listeners once. The
    // state is stored before the calls, so a listener that asks state() sees the new one.
    void publish(UpdateState next) {
        if (disposed || next == state)
            return;
        state = std::move(next);
        // A listener may add or remove listeners, or change the state again:
        // each one gets the state of this change.
        const UpdateState published = state;
        // The loop walks a copy of the map, so changes to the listeners cannot break it. A
        // listener removed during the loop still gets this one call.
        const auto current = listeners;
        for (const auto &listener : current)
            listener(published);
    }
    // Everything but the phase returns to its default: byte counts, error and result of the
    // previous state are gone.
    void publishPhase(UpdatePhase phase) { publish(UpdateState{.phase = phase}); }
};

namespace {

using Inner = UpdateController::Inner;

// From idle, ready, done or failed a new run starts. The pointer is taken by value, because a
// reference would not keep Inner alive across the waits.
QCoro::Task<void> runDownload(std::shared_ptr<Inner> inner) {
    const UpdatePhase phase = inner->state.phase;
    if (inner->disposed || phase == UpdatePhase::downloading || phase == UpdatePhase::verifying ||
        phase == UpdatePhase::installing)
        co_return;
    const quint64 generation = ++inner->generation;
    const http::CancelToken token;
    // Stored before the first publish, so a listener that calls cancel() from there finds the
    // token of this run.
    inner->cancel = token;
    inner->publish(UpdateState{.phase = UpdatePhase::downloading});
    inner->readyFile.reset();
    inner->expectedChecksum.reset();

    auto isCurrent = [inner, generation] { return inner->generation == generation; };
    auto checkCurrent = [&isCurrent] {
        if (!isCurrent())
            throw SupersededRun{};
    };
    // Shared, because the progress function may be copied and the copies must count from the same
    // mark.
    auto lastPublished = std::make_shared<qint64>(0);
    UpdateProgress progress = [inner, generation, lastPublished](qint64 received, std::optional<qint64> total) {
        if (inner->generation != generation)
            return;
        // With chunks of 65536 bytes and a total of 200000, the values published are 131072 and
        // 200000. The last is less than a full step further on but equals the total, so the
        // display reaches its end.
        if (received - *lastPublished >= kProgressStep || (total && received == *total)) {
            *lastPublished = received;
            inner->publish(UpdateState{.phase = UpdatePhase::downloading, .received = received, .total = total});
        }
    };

    std::optional<QString> downloaded; // written, not yet in place
    std::optional<QString> kept;       // in place (verified or reused)
    bool succeeded = false;
    bool superseded = false;
    std::optional<UpdateException> failedWith;
    try {
        const QString tag = updatetext::stringOf(updatetext::memberOf(inner->release, "tag_name")).value_or(QString());
        // A tag that is not a plain version gets a fresh random slot. The purge below then empties
        // the rest of the cache, and no earlier file is found for reuse.
        const QString slot = updateSlotOf(tag);
        const UpdateTarget target = inner->platform->target();
        const UpdateAsset asset = inner->isManifest ? manifestUpdateAsset(inner->release, target)
                                                    : selectUpdateAsset(inner->release, target, inner->prerelease);
        // The checksum comes before any change on disk, so a failure here leaves the cached files
        // as they were.
        QCoro::Task<QString> fetching = inner->downloader->fetchChecksum(asset, token);
        const QString expected = co_await fetching;
        checkCurrent();
        inner->downloader->purge(slot);
        checkCurrent();

        const QString existing = inner->downloader->fileOf(asset, slot);
        const QFileInfo info(existing); // follows links
        if (info.exists()) {
            inner->publishPhase(UpdatePhase::verifying);
            // A directory under the file's name is not hashed; it counts as unusable and goes with
            // the slot.
            if (info.isFile()) {
                QCoro::Task<QString> hashing = sha256OfFile(existing);
                const QString digest = co_await hashing;
                checkCurrent();
                if (digest == expected)
                    kept = existing;
            }
            if (!kept) {
                // Listeners step back from verifying to downloading. The whole slot is deleted,
                // not just the file that did not match.
                inner->publish(UpdateState{.phase = UpdatePhase::downloading});
                deleteUpdateEntryQuietly(directoryOf(existing));
            }
        }
        if (!kept) {
            QCoro::Task<QString> downloading = inner->downloader->download(asset, token, progress, slot);
            downloaded = co_await downloading;
            checkCurrent();
            inner->publishPhase(UpdatePhase::verifying);
            QCoro::Task<QString> hashing = sha256OfFile(*downloaded);
            const QString digest = co_await hashing;
            checkCurrent();
            if (digest != expected)
                throw UpdateException(UpdateErrorKind::checksumMismatch, asset.name);
            // Only after keep() has moved the file is `downloaded` cleared. If keep() throws, the
            // clean-up below still knows the partial file and removes it.
            kept = inner->downloader->keep(*downloaded, asset, slot);
            downloaded.reset();
            checkCurrent();
        }
        inner->publishPhase(UpdatePhase::verifying);
        // A reused file passes through here as well: a matching checksum saves the download, not
        // the platform's check.
        QCoro::Task<void> verifying = inner->platform->verify(*kept);
        co_await verifying;
        checkCurrent();
        // File and checksum are in place before `ready` is published, so a listener may call
        // readyFile() or install() at once.
        inner->readyFile = kept;
        inner->expectedChecksum = expected;
        inner->publishPhase(UpdatePhase::ready);
        succeeded = true;
    } catch (const SupersededRun &) {
        superseded = true;
    } catch (const UpdateException &error) {
        failedWith = error;
    } catch (...) {
        // A cancelled run ends without an error. Otherwise the phase picks the kind:
        // identityMismatch while verifying, network before that.
        if (!token.isCancelled())
            failedWith =
                UpdateException(inner->state.phase == UpdatePhase::verifying ? UpdateErrorKind::identityMismatch
                                                                             : UpdateErrorKind::network,
                                failureText(std::current_exception()));
    }
    // A listener may answer `failed` by starting a new download at once. The generation is
    // therefore asked again below, so that this run does not clear the new run's token or delete a
    // file it may reuse.
    if (failedWith && isCurrent())
        inner->publish(UpdateState{.phase = UpdatePhase::failed, .error = failedWith});

    // Clean-up on every way out.
    if (inner->cancel && isCurrent())
        inner->cancel.reset();
    // This needs no generation check: the partial directory has a random name of its own, so no
    // other run works in it.
    if (downloaded) {
        const QString partial = directoryOf(*downloaded);
        deleteUpdateEntryQuietly(partial);
        // The slot goes too when nothing else is in it.
        QDir().rmdir(directoryOf(partial));
    }
    // Reached with a file in place when the platform rejected it. After a cancel or a newer run
    // the file stays, and the next download hashes it again.
    if (kept && !succeeded && !superseded && !token.isCancelled() && isCurrent())
        deleteUpdateEntryQuietly(directoryOf(*kept));
}

QCoro::Task<void> runInstall(std::shared_ptr<Inner> inner) {
    if (!inner->readyFile || inner->state.phase != UpdatePhase::ready || inner->disposed)
        co_return;
    // A blocked install stays `ready` and raises no generation. The file is kept, so install() can
    // be called again once the blocker answers none.
    if (inner->installBlocker) {
        if (const std::optional<UpdateErrorKind> blocked = inner->installBlocker()) {
            inner->publish(UpdateState{.phase = UpdatePhase::ready, .error = UpdateException(*blocked)});
            co_return;
        }
    }
    const quint64 generation = ++inner->generation;
    inner->publishPhase(UpdatePhase::installing);
    // Copied, because a download started after a cancel resets readyFile while this run may still
    // be waiting.
    const QString file = *inner->readyFile;
    const QString expected = inner->expectedChecksum.value_or(QString());
    auto live = [inner, generation] { return inner->generation == generation && !inner->disposed; };

    std::optional<UpdateException> failedWith;
    try {
        const QString name = QFileInfo(file).fileName();
        // The file must still be the one verified: no link put in its place,
        // the same bytes. A file that is gone or unreadable no longer is.
        if (QFileInfo(file).isSymLink())
            throw UpdateException(UpdateErrorKind::checksumMismatch, name);
        QString digest;
        try {
            QCoro::Task<QString> hashing = sha256OfFile(file);
            digest = co_await hashing;
        } catch (const std::exception &) {
            throw UpdateException(UpdateErrorKind::checksumMismatch, name);
        }
        if (digest != expected)
            throw UpdateException(UpdateErrorKind::checksumMismatch, name);
        std::exception_ptr identityFailure;
        // An UpdateException from the platform keeps its own kind. Any other failure is stored and
        // becomes identityMismatch with its text.
        try {
            QCoro::Task<void> verifying = inner->platform->verify(file);
            co_await verifying;
        } catch (const UpdateException &) {
            throw;
        } catch (...) {
            identityFailure = std::current_exception();
        }
        if (identityFailure)
            throw UpdateException(UpdateErrorKind::identityMismatch, failureText(identityFailure));
        // A cancel or dispose during the checks ends here, before the platform gets the file.
        // Nothing waits between this test and the install call.
        if (inner->generation != generation)
            co_return;
        QCoro::Task<UpdateInstallResult> handing = inner->platform->install(file);
        // No token goes to the platform, so a cancel during this wait only drops the result.
        const UpdateInstallResult result = co_await handing;
        if (live())
            inner->publish(UpdateState{.phase = UpdatePhase::done, .result = result});
        co_return;
    } catch (const UpdateException &error) {
        failedWith = error;
    } catch (...) {
        failedWith = UpdateException(UpdateErrorKind::installFailed, failureText(std::current_exception()));
    }
    const UpdateErrorKind kind = failedWith->kind();
    if (kind == UpdateErrorKind::checksumMismatch || kind == UpdateErrorKind::identityMismatch) {
        inner->readyFile.reset();
        inner->expectedChecksum.reset();
        deleteUpdateEntryQuietly(directoryOf(file));
        if (live())
            inner->publish(UpdateState{.phase = UpdatePhase::failed, .error = failedWith});
    } else if (live()) {
        // Failures such as installFailed say nothing against the file: the state returns to
        // `ready` with the error, and install() can be tried again.
        inner->publish(UpdateState{.phase = UpdatePhase::ready, .error = failedWith});
    }
}

} // namespace

UpdateController::UpdateController(std::shared_ptr<UpdateDownloader> downloader, UpdateInstallBlocker installBlocker,
                                   bool isManifest, std::shared_ptr<UpdatePlatform> platform, bool prerelease,
                                   Json release)
    : inner_(std::make_shared<Inner>()) {
    inner_->downloader = std::move(downloader);
    inner_->installBlocker = std::move(installBlocker);
    inner_->isManifest = isManifest;
    inner_->platform = std::move(platform);
    inner_->prerelease = prerelease;
    inner_->release = std::move(release);
}

UpdateController::~UpdateController() { dispose(); }

UpdateState UpdateController::state() const { return inner_->state; }

// Ids start at 0 and are not reused. The map is sorted by id, so listeners are called in the order
// they were added. The current state is not sent on adding.
int UpdateController::addListener(std::function<void(const UpdateState &)> listener) {
    const int id = inner_->nextListener++;
    inner_->listeners.insert(id, std::move(listener));
    return id;
}

void UpdateController::removeListener(int id) { inner_->listeners.remove(id); }

bool UpdateController::canDownload() const { return inner_->platform && inner_->platform->target().downloads(); }

QCoro::Task<void> UpdateController::download() { return runDownload(inner_); }

// The generation rises first: cancelling the token may wake the run at once, and it must already
// find itself superseded. Idle follows from any phase, also from ready or failed.
void UpdateController::cancel() {
    ++inner_->generation;
    if (inner_->cancel) {
        http::CancelToken token = *inner_->cancel;
        inner_->cancel.reset();
        token.cancel();
    }
    if (!inner_->disposed)
        inner_->publishPhase(UpdatePhase::idle);
}

QCoro::Task<void> UpdateController::install() { return runInstall(inner_); }

// `disposed` is set before the token is cancelled, so nothing that the cancellation sets off can
// publish. A second call does nothing, which lets the destructor follow an explicit dispose().
void UpdateController::dispose() {
    if (inner_->disposed)
        return;
    inner_->disposed = true;
    ++inner_->generation;
    if (inner_->cancel) {
        http::CancelToken token = *inner_->cancel;
        inner_->cancel.reset();
        token.cancel();
    }
    inner_->listeners.clear();
}

std::optional<QString> UpdateController::readyFile() const {
    if (inner_->state.phase != UpdatePhase::ready)
        return std::nullopt;
    return inner_->readyFile;
}

} // namespace veltrin
