#pragma once

// The user's extension scripts: the code a profile in the "script"
// extension mode runs over its configuration. A script is a database row;
// its content is the file "scripts/<id>.js" in the home directory.

#include "veltrin/common/json_fwd.h"
#include "veltrin/payloads/file_info.h"
#include "veltrin/records/record.h"

#include <qcoro/qcorotask.h>

namespace veltrin {

#define VELTRIN_SCRIPT_FIELDS(F, R)                                                                                    \
    R(qint64, id)                                                                                                      \
    R(QString, label)                                                                                                  \
    R(DateTime, lastUpdateTime)                                                                                        \
    F(std::optional<QString>, url, std::nullopt)                                                                       \
    F(std::optional<qint64>, order, std::nullopt)

class Script {
    VELTRIN_RECORD(Script, VELTRIN_SCRIPT_FIELDS)
public:
    // A new script with a fresh id, updated now, without a place in the
    // user's order. Passes on the id generator's failure.
    static Script create(const QString &label, const std::optional<QString> &url = std::nullopt);

    // The five keys in declaration order (the date-time as ISO-8601 text).
    // Scripts are only written to JSON (backups, views), never read from it.
    Json toJson() const;

    // "<home>/scripts/<id>.js".
    QString path() const;
    // The file's text (strict UTF-8), read in a worker; nothing when the
    // file is missing. Bytes that are not UTF-8 fail with FormatError.
    QCoro::Task<std::optional<QString>> content() const;
    QCoro::Task<std::optional<FileInfo>> fileInfo() const;
    // Writes the content (creating the file and its directories) and gives
    // the script updated now; the caller stores it. A failed write throws
    // FileSystemException and changes nothing.
    QCoro::Task<Script> save(QString content) const;
    // "script_<id>": the key of a running update of this script.
    QString updatingKey() const;
};

// Whether a script of the list other than `except` (by id) carries exactly
// this label.
bool scriptsHaveLabel(const QList<Script> &scripts, const QString &label,
                      const std::optional<Script> &except = std::nullopt);
// A label no script of the list carries (the common label-uniqueness rule).
QString uniqueScriptLabel(const QList<Script> &scripts, const QString &label, const QString &fallback);

} // namespace veltrin
