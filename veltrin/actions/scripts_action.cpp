/*
 * Keeps a script's text file and its stored row in step while saves and downloads overlap. Two
 * counters per script decide whether a download may still land: a revision raised by saves and
 * stores, and a serial raised by each new download. withFile chains the file work of a script, and
 * updateScript checks both counters inside that chain, just before it replaces the file. A save
 * and a successful download both end in putScript, which stores the row and requests a debounced
 * apply when the current profile runs the script.
 */
#include "veltrin/actions/scripts_action.h"

#include "veltrin/actions/setup_action.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/http/request.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/profile_cells.h"
#include "veltrin/state/runtime_cells.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <qcoro/qcorofuture.h>

namespace veltrin {

namespace {

QCoro::Task<QString> fetchScriptText(QString url) {
    QCoro::Task<http::HttpResponse> fetching = http::request().getTextResponseForUrl(std::move(url));
    const http::HttpResponse response = co_await fetching;
    co_return response.text();
}

QCoro::Task<Script> saveScriptText(Script script, QString text) {
    QCoro::Task<Script> saving = script.save(std::move(text));
    Script saved = co_await saving;
    co_return saved;
}

// The flush brings out buffered write errors here, before the file can be renamed into place.
void writeDownload(const QString &path, const QString &text) {
    ensurePrivateDir(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0 || !file.flush())
        throw FileSystemException(QStringLiteral("Cannot write file"), path, file.errorString());
}

} // namespace

// Assigns both replaceable functions, so a substitute has to be set after this has run.
void ScriptsAction::setUp() {
    fetchText = fetchScriptText;
    saveText = saveScriptText;
    // Downloads compare with the list: keep it loaded for the action's life.
    ref().listen(scriptsProvider, [](const auto &, const auto &) {});
}

std::optional<Script> ScriptsAction::stored(qint64 scriptId) const {
    for (const Script &script : container().controller(scriptsProvider)->list())
        if (script.id() == scriptId)
            return script;
    return std::nullopt;
}

// A script without an entry counts as 0, so its first bump gives 1.
qint64 ScriptsAction::bump(qint64 scriptId) {
    const qint64 next = revisions_.value(scriptId, 0) + 1;
    revisions_.insert(scriptId, next);
    return next;
}

void ScriptsAction::applyIfInUse(qint64 scriptId) {
    const std::optional<Profile> current = container().read(currentProfileProvider);
    if (current && current->extendType() == ExtendType::script &&
        current->scriptId() == std::optional<qint64>(scriptId))
        container().controller(setupActionProvider)->applyProfileDebounce();
}

// The operation is taken by value because its captures must live in this coroutine's frame until
// the task it returns has ended.
QCoro::Task<void> ScriptsAction::withFile(qint64 scriptId, std::function<QCoro::Task<void>()> operation) {
    const auto queued = fileQueues_.constFind(scriptId);
    const QFuture<void> previous = queued != fileQueues_.constEnd() ? queued->second : QtFuture::makeReadyFuture();
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    const quint64 number = ++lastOperation_;
    // Queued before the first co_await, so a later call for the same script finds this operation
    // and waits for it.
    fileQueues_.insert(scriptId, {number, promise->future()});
    std::exception_ptr failure;
    try {
        QFuture<void> waiting = previous;
        co_await waiting;
    } catch (...) {
        // An earlier failure is its own caller's.
    }
    try {
        QCoro::Task<void> running = operation();
        co_await running;
    } catch (...) {
        // Kept rather than thrown at once: the promise must finish first, or the next operation of
        // this script would wait for ever.
        failure = std::current_exception();
    }
    promise->finish();
    const auto it = fileQueues_.constFind(scriptId);
    // The entry goes only when this operation is still the last. With operations 1 and 2 queued,
    // the end of 1 finds number 2 and leaves it; the end of 2 removes it.
    if (it != fileQueues_.constEnd() && it->first == number)
        fileQueues_.remove(scriptId);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> ScriptsAction::saveScript(Script script, QString text) {
    // Raised at the call, not when the write runs, so a download already under way is dropped even
    // while this save is still queued.
    bump(script.id());
    auto operation = [this, script, text]() -> QCoro::Task<void> {
        QCoro::Task<Script> saving = saveText(script, text);
        const Script saved = co_await saving;
        putScript(saved);
    };
    QCoro::Task<void> queued = withFile(script.id(), operation);
    co_await queued;
}

void ScriptsAction::putScript(Script script) {
    bump(script.id());
    container().controller(scriptsProvider)->put(script);
    applyIfInUse(script.id());
}

QCoro::Task<void> ScriptsAction::updateScript(Script script) {
    const qint64 id = script.id();
    const QString key = script.updatingKey();
    const qint64 keyToken = container().controller(updatingKeysProvider)->start(key);
    // Taken before the fetch begins; any bump until the replacement makes the two values differ.
    const std::optional<qint64> revision =
        revisions_.contains(id) ? std::optional<qint64>(revisions_.value(id)) : std::nullopt;
    const qint64 serial = downloadSerials_.value(id, 0) + 1;
    downloadSerials_.insert(id, serial);
    const bool wasStored = stored(id).has_value();
    const QString path = appPath().getScriptPath(id);
    // The serial keeps overlapping downloads of one script apart: the second writes to the
    // script's path plus ".2.download". Staying in the same directory lets a plain rename put it
    // in place.
    const QString temporary = path + u'.' + QString::number(serial) + QStringLiteral(".download");
    std::exception_ptr failure;
    try {
        QCoro::Task<QString> fetching = fetchText(script.url().value_or(QString()));
        const QString text = co_await fetching;
        writeDownload(temporary, text);
        auto operation = [this, id, serial, revision, wasStored, script, path, temporary]() -> QCoro::Task<void> {
            const std::optional<qint64> now =
                revisions_.contains(id) ? std::optional<qint64>(revisions_.value(id)) : std::nullopt;
            const std::optional<Script> current = stored(id);
            // A script that had no row at the start may still be stored, as a first download; one
            // that had a row and lost it was deleted and must not come back.
            if (downloadSerials_.value(id) != serial || now != revision || (wasStored && !current))
                co_return;
            if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0)
                throw FileSystemException(QStringLiteral("Cannot rename file"), temporary,
                                          QString::fromLocal8Bit(std::strerror(errno)));
            // The stored row is preferred to the caller's copy, which may be older; the update
            // time and the URL are what the download sets.
            putScript(current.value_or(script).copyWith({.lastUpdateTime = DateTime::now(), .url = script.url()}));
        };
        QCoro::Task<void> queued = withFile(id, operation);
        co_await queued;
    } catch (...) {
        failure = std::current_exception();
    }
    // Clears the text of a dropped or failed download; after a successful rename nothing is left
    // under this name.
    QFile::remove(temporary);
    container().controller(updatingKeysProvider)->stop(key, keyToken);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace veltrin
