#include "veltrin/profiles/script.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/file_ext.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/records/record_impl.h"

#include <QFile>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <variant>

namespace veltrin {

VELTRIN_RECORD_IMPL(Script, VELTRIN_SCRIPT_FIELDS)

Json Script::toJson() const { return rec::writeJson(*this); }

Script Script::create(const QString &label, const std::optional<QString> &url) {
    return Script({.id = snowflake().id(), .label = label, .lastUpdateTime = DateTime::now(), .url = url});
}

QString Script::path() const { return appPath().getScriptPath(id()); }

namespace {

// What the worker hands back: the text, nothing (no file) or a failure text
// (exceptions do not cross the worker boundary as themselves).
struct ReadOutcome {
    std::optional<QString> text;
    QString failure;
    bool badEncoding = false;
};

ReadOutcome readScript(const QString &path) {
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        return {.failure = file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {.failure = file.errorString()};
    std::optional<QString> text = strictUtf8(bytes);
    if (!text)
        return {.badEncoding = true};
    return {.text = std::move(*text)};
}

} // namespace

QCoro::Task<std::optional<QString>> Script::content() const {
    const QString file = path();
    QFuture<ReadOutcome> future = QtConcurrent::run(readScript, file);
    ReadOutcome outcome = co_await future;
    if (outcome.badEncoding)
        throw FormatError(QStringLiteral("Invalid UTF-8 in script file"), file);
    if (!outcome.failure.isEmpty())
        throw FileSystemException(QStringLiteral("Read"), file, outcome.failure);
    co_return outcome.text;
}

QCoro::Task<std::optional<FileInfo>> Script::fileInfo() const {
    std::optional<FileInfo> info = co_await getFileInfo(path());
    co_return info;
}

QCoro::Task<Script> Script::save(QString content) const {
    safeWriteAsString(path(), content);
    Script saved = copyWith({.lastUpdateTime = DateTime::now()});
    co_return saved;
}

QString Script::updatingKey() const { return QStringLiteral("script_") + QString::number(id()); }

bool scriptsHaveLabel(const QList<Script> &scripts, const QString &label, const std::optional<Script> &except) {
    for (const Script &script : scripts) {
        if (except && script.id() == except->id())
            continue;
        if (script.label() == label)
            return true;
    }
    return false;
}

QString uniqueScriptLabel(const QList<Script> &scripts, const QString &label, const QString &fallback) {
    return uniqueLabelFor(label, fallback,
                          [&](const QString &candidate) { return scriptsHaveLabel(scripts, candidate); });
}

} // namespace veltrin
