/*
 * Ties a script record to its content file, whose path follows from the id, so a changed label
 * leaves the file where it is. Reading is handed to a worker, while saving writes the file first
 * and then returns a copy of the record with a new time. The label helpers compare labels exactly,
 * case included.
 */
#include "veltrin/profiles/script.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/common/worker.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(Script, VELTRIN_SCRIPT_FIELDS)

Json Script::toJson() const { return rec::writeJson(*this); }

Script Script::create(const QString &label, const std::optional<QString> &url) {
    return Script({.id = snowflake().id(), .label = label, .lastUpdateTime = DateTime::now(), .url = url});
}

QString Script::path() const { return appPath().getScriptPath(id()); }

QCoro::Task<std::optional<QString>> Script::content() const {
    // Taken before the worker starts, so the lambda owns a plain string and never touches `this`
    // from the other thread.
    const QString file = path();
    // A script in another encoding is a format fault of the script, not of
    // the file system.
    QCoro::Task<std::optional<QString>> reading = runInWorker([file] {
        try {
            return readStrictTextFile(file);
        } catch (const TextEncodingException &) {
            throw FormatError(QStringLiteral("Invalid UTF-8 in script file"), file);
        }
    });
    std::optional<QString> text = co_await reading;
    co_return text;
}

QCoro::Task<std::optional<FileInfo>> Script::fileInfo() const {
    auto pendingGetFileInfo = getFileInfo(path());
    std::optional<FileInfo> info = co_await pendingGetFileInfo;
    co_return info;
}

QCoro::Task<Script> Script::save(QString content) const {
    safeWriteAsString(path(), content);
    // Reached only once the write has gone through; this object is const and keeps its old time.
    Script saved = copyWith({.lastUpdateTime = DateTime::now()});
    co_return saved;
}

QString Script::updatingKey() const { return QStringLiteral("script_") + QString::number(id()); }

bool scriptsHaveLabel(const QList<Script> &scripts, const QString &label, const std::optional<Script> &except) {
    for (const Script &script : scripts) {
        // Matched by id, so a script being renamed does not collide with its own stored label.
        if (except && script.id() == except->id())
            continue;
        if (script.label() == label)
            return true;
    }
    return false;
}

QString uniqueScriptLabel(const QList<Script> &scripts, const QString &label, const QString &fallback) {
    // No script is excepted here, so each label in the list counts as taken.
    return uniqueLabelFor(label, fallback,
                          [&](const QString &candidate) { return scriptsHaveLabel(scripts, candidate); });
}

} // namespace veltrin
