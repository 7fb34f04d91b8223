/*
 * Runs decoding, encoding and file clean-up in background workers; each task moves its argument
 * into the lambda given to runInWorker, so the job owns its data. Clean-up has two steps:
 * shakeOrphanFiles lists entries that match no known id or provider file name, then
 * removeOrphanFiles deletes the paths it is given. Both compare file stamps with idsTakenAt, so a
 * file made after the ids were collected is not taken for an orphan.
 */
#include "veltrin/workers/worker_tasks.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/json_limits.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/common/worker.h"
#include "veltrin/records/record.h"
#include "veltrin/yaml/yaml_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <stdexcept>

namespace veltrin {

namespace {

const char *kindName(JsonKind kind) {
    switch (kind) {
    case JsonKind::object:
        return "a map";
    case JsonKind::array:
        return "a list";
    case JsonKind::string:
        return "a text";
    case JsonKind::number:
        return "a number";
    case JsonKind::boolean:
        return "a boolean";
    case JsonKind::any:
        break;
    }
    return "a value";
}

bool isKind(const Json &value, JsonKind kind) {
    switch (kind) {
    case JsonKind::any:
        return true;
    case JsonKind::object:
        return value.is_object();
    case JsonKind::array:
        return value.is_array();
    case JsonKind::string:
        return value.is_string();
    case JsonKind::number:
        return value.is_number();
    case JsonKind::boolean:
        return value.is_boolean();
    }
    return false;
}

// Only the outermost value is checked, after the whole text has parsed. With a map expected, "[1]"
// parses and then throws "expected a map, found array".
Json decodeJson(const std::string &text, JsonKind expected) {
    Json value = parseBoundedJson(text);
    if (!isKind(value, expected))
        throw JsonReadError(QStringLiteral("expected %1, found %2")
                                .arg(QLatin1String(kindName(expected)), QLatin1String(value.type_name())));
    return value;
}

// File-system time stamps come from a coarse clock that can lag the wall
// clock by a scheduler tick: a file made just after the moment may carry a
// slightly earlier stamp. Entries stamped within this margin count as new.
constexpr qint64 kStampSlackMs = 1000;

// Born or last changed at or after the moment (less the slack), as far as
// the file system tells.
bool changedSince(const QFileInfo &entry, const QDateTime &idsTakenAt) {
    // Without a valid moment nothing counts as new, so the callers' other tests decide alone.
    if (!idsTakenAt.isValid())
        return false;
    // With a moment of 12:00:05.000 the limit is 12:00:04.000, so an entry stamped 12:00:04.200
    // still counts as new.
    const QDateTime moment = idsTakenAt.addMSecs(-kStampSlackMs);
    const QDateTime born = entry.birthTime();
    if (born.isValid() && born >= moment)
        return true;
    // The metadata time catches an entry whose content stamp is old but whose attributes changed
    // recently.
    return entry.lastModified() >= moment || entry.metadataChangeTime() >= moment;
}

// Appends to out without descending into subdirectories. A missing directory adds nothing, while
// an unreadable one throws, so it cannot pass for an empty one.
void scanDirectory(const QString &directory, const std::function<bool(const QString &)> &isLive,
                   bool includeDirectories, const QDateTime &idsTakenAt, QStringList &out) {
    const QDir dir(directory);
    if (!QFileInfo(directory).isDir())
        return;
    if (!QFileInfo(directory).isReadable())
        throw std::runtime_error("Cannot list " + directory.toStdString());
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &entry : entries) {
        // This comes before the isFile and isDir tests because those follow links and would
        // describe the target.
        if (entry.isSymLink())
            continue;
        const bool eligible = entry.isFile() || (includeDirectories && entry.isDir());
        if (!eligible || isLive(fileStem(entry.fileName())) || changedSince(entry, idsTakenAt))
            continue;
        out.append(entry.absoluteFilePath());
    }
}

// The returned function holds a reference to ids, so the set must outlive it. A name that is not a
// whole number in the qint64 range is never live.
std::function<bool(const QString &)> isLiveId(const QSet<qint64> &ids) {
    return [&ids](const QString &name) {
        bool ok = false;
        const qint64 id = name.toLongLong(&ok);
        return ok && ids.contains(id);
    };
}

} // namespace

QCoro::Task<Json> decodeJSONTask(std::string text, JsonKind expected) {
    return runInWorker([text = std::move(text), expected] { return decodeJson(text, expected); });
}

QCoro::Task<std::string> encodeJSONTask(Json value) {
    return runInWorker([value = std::move(value)] { return value.dump(); });
}

QCoro::Task<std::string> encodeYamlTask(Json value) {
    return runInWorker([value = std::move(value)] { return writeYaml(value); });
}

QCoro::Task<std::optional<QString>> readTextFileTask(QString path) {
    return runInWorker([path = std::move(path)] { return readStrictTextFile(path); });
}

QCoro::Task<ClashConfig> clashConfigTask(Json config) {
    return runInWorker([config = std::move(config)] { return ClashConfig::fromJson(config); });
}

QString encodeLogs(const QList<Log> &logs) {
    QStringList lines;
    lines.reserve(logs.size());
    for (const Log &log : logs)
        lines.append(log.toString());
    return lines.join(u'\n');
}

QCoro::Task<QString> encodeLogsTask(QList<Log> logs) {
    return runInWorker([logs = std::move(logs)] { return encodeLogs(logs); });
}

ShakeDirs ShakeDirs::fromAppPath() {
    const AppPath &paths = appPath();
    return {paths.profilesPath(), paths.getProvidersRootPath(), paths.providerCacheRootPath(), paths.scriptsDirPath()};
}

// With profileIds {3}, an old directory "7" under providersRoot is listed as one path, while "3"
// is kept without looking inside.
QStringList shakeOrphanFiles(const ShakeInput &input, const ShakeDirs &dirs) {
    QStringList out;
    scanDirectory(dirs.profiles, isLiveId(input.profileIds), false, input.idsTakenAt, out);
    scanDirectory(dirs.providersRoot, isLiveId(input.profileIds), true, input.idsTakenAt, out);
    // Cached rule files are matched by their stem as text, not as a numeric id.
    scanDirectory(
        dirs.providerCache + QStringLiteral("/rules"),
        [&](const QString &name) { return input.providerFileNames.contains(name); }, false, input.idsTakenAt, out);
    scanDirectory(dirs.scripts, isLiveId(input.scriptIds), false, input.idsTakenAt, out);
    return out;
}

QCoro::Task<QStringList> shakingProfileTask(ShakeInput input) {
    return runInWorker([input = std::move(input)] { return shakeOrphanFiles(input, ShakeDirs::fromAppPath()); });
}

// Returns only the paths whose removal failed; those already gone or skipped are not reported.
QStringList removeOrphanFiles(const QStringList &paths, const QDateTime &idsTakenAt) {
    QStringList failed;
    for (const QString &path : paths) {
        const QFileInfo entry(path);
        if (!entry.exists() && !entry.isSymLink())
            continue;
        // Tested again because the path may have changed since it was listed. A link to a
        // directory would otherwise pass isDir below.
        if (entry.isSymLink() || changedSince(entry, idsTakenAt))
            continue;
        // A directory that fails here may already have lost part of its contents.
        const bool removed = entry.isDir() ? QDir(path).removeRecursively() : QFile::remove(path);
        if (!removed) {
            failed.append(path);
            commonPrint().log(QStringLiteral("Could not remove the unused file ") + path, LogLevel::warning);
        }
    }
    return failed;
}

} // namespace veltrin
