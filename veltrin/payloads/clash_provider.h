#pragma once

// The user's own rule providers: rule sets the application keeps and hands
// to the core as local files. A rule provider is a database row; its rule
// set lies in "<home>/providers/rules/<fileName>", and a rule set the core
// cannot read as it is (domains or IP ranges in YAML or text) is compiled
// beside it into "<fileName>.mrs".

#include "veltrin/common/json_fwd.h"
#include "veltrin/enum/enums.h"
#include "veltrin/payloads/file_info.h"
#include "veltrin/records/record.h"

#include <qcoro/qcorotask.h>

namespace veltrin {

#define VELTRIN_CLASH_PROVIDER_FIELDS(F, R)                                                                            \
    R(qint64, id)                                                                                                      \
    R(QString, label)                                                                                                  \
    R(QString, url)                                                                                                    \
    R(RuleProviderBehavior, behavior)                                                                                  \
    R(RuleProviderFormat, format)                                                                                      \
    F(std::optional<qint64>, order, std::nullopt)

// copyWith never changes `id`: a copy is always the same row.
class ClashProvider {
    VELTRIN_RECORD(ClashProvider, VELTRIN_CLASH_PROVIDER_FIELDS)
public:
    // A new rule provider with a fresh id, classical YAML, without a place
    // in the user's order. Passes on the id generator's failure.
    static ClashProvider create(const QString &label, const QString &url = {});

    // Lower-case hex MD5 of "<id>@<url>": a changed url gives a new cache file.
    QString fileName() const;
    // "<home>/providers/rules/<fileName>": the rule set as downloaded or given.
    QString path() const;
    // True when the rule set is compiled before the core uses it: neither
    // already compiled ("mrs") nor classical.
    bool isCompiled() const;
    QString compiledPath() const;
    // The file the core is given.
    QString corePath() const;
    // The provider entry of a configuration: "type" "file", "path",
    // "behavior", "format" ("mrs" when compiled), in that order.
    Json definition(const QString &path) const;
    bool isRemote() const { return !url().isEmpty(); }
    // "rule_provider_<id>".
    QString updatingKey() const;
    QCoro::Task<std::optional<FileInfo>> fileInfo() const;
};

// Names of entries inside a backup archive ("/"-separated on every platform).
struct BackupEntries {
    // "providers/rules/<fileName>".
    static QString provider(const ClashProvider &provider);
    // "profiles/<id>.yaml".
    static QString profile(qint64 id);
    // "scripts/<id>.js".
    static QString script(qint64 id);
    // `root` followed by the "/"-separated segments of `entry`, joined with
    // the platform's separator.
    static QString resolve(const QString &root, const QString &entry);
};

} // namespace veltrin
