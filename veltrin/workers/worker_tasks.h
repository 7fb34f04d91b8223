#pragma once

// Background worker tasks: each runs one pure function over a copy of its
// input in a worker of QtConcurrent's pool and completes with the result, or
// with the function's own failure (worker.h). The configuration build
// (real_profile.h) and the group list (proxy_groups.h) use the same runner.

#include "veltrin/common/json_fwd.h"
#include "veltrin/common/logger.h"
#include "veltrin/config/clash_config.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <qcoro/qcorotask.h>
#include <string>

namespace veltrin {

// The kind of value decodeJSONTask must find (the task's result type).
enum class JsonKind { any, object, array, string, number, boolean };

// Decodes JSON text; fails with nlohmann's parse error on malformed text
// and with JsonReadError when the value is not of the expected kind.
QCoro::Task<Json> decodeJSONTask(std::string text, JsonKind expected = JsonKind::any);
// Compact JSON text.
QCoro::Task<std::string> encodeJSONTask(Json value);
// writeYaml of the value.
QCoro::Task<std::string> encodeYamlTask(Json value);
// The file's text (UTF-8), or none when the file does not exist. Fails when
// the file cannot be read or is not valid UTF-8.
QCoro::Task<std::optional<QString>> readTextFileTask(QString path);
// ClashConfig::fromJson of a configuration map.
QCoro::Task<ClashConfig> clashConfigTask(Json config);
// Each log's text form, joined by "\n" (no trailing line break).
QString encodeLogs(const QList<Log> &logs);
QCoro::Task<QString> encodeLogsTask(QList<Log> logs);

// What the orphan-file sweep compares the directories with, and when those
// ids were read: an entry born or changed at or after `idsTakenAt` (less a
// second, for coarse file-system clocks) may belong to a row the ids do not
// know yet, so it is never reported.
struct ShakeInput {
    QSet<qint64> profileIds;
    QSet<QString> providerFileNames;
    QSet<qint64> scriptIds;
    QDateTime idsTakenAt;
};

// The directories the sweep looks at.
struct ShakeDirs {
    QString profiles;      // <home>/profiles: files "<id>.yaml"
    QString providersRoot; // <home>/profiles/providers: directories "<id>"
    QString providerCache; // <home>/providers: rule provider files in "rules"
    QString scripts;       // <home>/scripts: files "<id>.js"
    static ShakeDirs fromAppPath();
};

// Full paths of the files and directories no id refers to, in scan order
// (profiles, provider directories, cached rule providers, scripts). Only
// direct entries; links and other special entries are skipped; a missing
// directory contributes nothing. Deletes nothing. Fails when a directory
// that exists cannot be listed.
QStringList shakeOrphanFiles(const ShakeInput &input, const ShakeDirs &dirs);
// The sweep in a worker, over the application's directories.
QCoro::Task<QStringList> shakingProfileTask(ShakeInput input);

// Deletes the swept paths (directories with their contents), each on its
// own, skipping any that changed at or after `idsTakenAt` meanwhile.
// Gives the paths it could not delete; failures are logged.
QStringList removeOrphanFiles(const QStringList &paths, const QDateTime &idsTakenAt);

} // namespace veltrin
