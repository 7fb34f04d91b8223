/*
 * Derives everything a rule provider needs on disk and in a configuration from its id, url,
 * behavior and format. The hashed file name is the base of the download path, the compiled path
 * and the backup entry, while isCompiled decides which file the core gets and which format is
 * declared. The backup helpers build archive entry names and map them back onto a directory.
 */
#include "veltrin/payloads/clash_provider.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/snowflake.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

// The generated operations, except copy-with, which keeps the id.
VELTRIN_RECORD_TABLE_IMPL(ClashProvider, VELTRIN_CLASH_PROVIDER_FIELDS)
VELTRIN_RECORD_VALUE_IMPL(ClashProvider)
VELTRIN_RECORD_TEXT_IMPL(ClashProvider)

ClashProvider ClashProvider::copyWith(const Patch &patch) const {
    Patch kept = patch;
    // Clearing the patch's id makes copyRecord keep the current one: a patch with id 9 applied to
    // row 5 still gives row 5.
    kept.id = {};
    return rec::copyRecord(*this, kept);
}

ClashProvider ClashProvider::create(const QString &label, const QString &url) {
    return ClashProvider({.id = snowflake().id(),
                          .label = label,
                          .url = url,
                          .behavior = RuleProviderBehavior::classical,
                          .format = RuleProviderFormat::yaml});
}

// The id keeps two providers with the same url apart. The label is not hashed, so renaming keeps
// the file.
QString ClashProvider::fileName() const { return toMd5(QString::number(id()) + u'@' + url()); }

QString ClashProvider::path() const { return appPath().getProviderCachePath(fileName()); }

bool ClashProvider::isCompiled() const {
    // Domains in YAML are compiled; classical YAML and anything already in mrs are used as they
    // are.
    return format() != RuleProviderFormat::mrs && behavior() != RuleProviderBehavior::classical;
}

QString ClashProvider::compiledPath() const { return path() + QStringLiteral(".mrs"); }

QString ClashProvider::corePath() const { return isCompiled() ? compiledPath() : path(); }

Json ClashProvider::definition(const QString &path) const {
    Json out = Json::object();
    out["type"] = "file";
    // The path comes from the caller, but the format below follows isCompiled, so a compiled
    // provider must be given the path of its mrs file.
    out["path"] = path.toStdString();
    out["behavior"] = enumName(behavior()).toStdString();
    out["format"] = isCompiled() ? std::string("mrs") : enumName(format()).toStdString();
    return out;
}

QString ClashProvider::updatingKey() const { return QStringLiteral("rule_provider_") + QString::number(id()); }

QCoro::Task<std::optional<FileInfo>> ClashProvider::fileInfo() const {
    // The path is read before the coroutine suspends, and nothing of this object is used after it
    // resumes.
    auto pendingGetFileInfo = getFileInfo(path());
    std::optional<FileInfo> info = co_await pendingGetFileInfo;
    co_return info;
}

QString BackupEntries::provider(const ClashProvider &provider) {
    // Uses the cache file's name, so the entry matches only a provider with the same id and url.
    return QStringLiteral("providers/rules/") + provider.fileName();
}

QString BackupEntries::profile(qint64 id) {
    return QStringLiteral("profiles/") + QString::number(id) + QStringLiteral(".yaml");
}

QString BackupEntries::script(qint64 id) {
    return QStringLiteral("scripts/") + QString::number(id) + QStringLiteral(".js");
}

QString BackupEntries::resolve(const QString &root, const QString &entry) {
    QString path = root;
    // Empty segments are skipped, so root "/data" with entry "a//b" gives "/data/a/b".
    for (const QString &segment : entry.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // A root that already ends in "/" gets no second one.
        if (!path.endsWith(QLatin1Char('/')))
            path += QLatin1Char('/');
        path += segment;
    }
    return path;
}

} // namespace veltrin
