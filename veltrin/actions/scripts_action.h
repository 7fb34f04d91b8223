#pragma once

// Scripts: saving an edited or imported text, downloading a script again
// from its URL.
//
// Saves, stores and downloads of one script may overlap. The file work of
// a script runs one operation at a time in call order; a download keeps
// its text in a file of its own until it may replace the script's file,
// which it may only while no save, store or newer download of the script
// came after it began and the script was not deleted meanwhile.

#include "veltrin/actions/action.h"
#include "veltrin/profiles/script.h"

#include <QFuture>
#include <QHash>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace veltrin {

class ScriptsAction : public Action {
public:
    // Writes the text, stores the script with now as its update time and
    // re-applies when the current profile runs it. A write failure reaches
    // the caller.
    QCoro::Task<void> saveScript(Script script, QString text);
    // Downloads the script's text from its URL again.
    QCoro::Task<void> updateScript(Script script);
    // Stores the script row; re-applies when the current profile runs it.
    void putScript(Script script);

    // The download (URL -> text) and the save (script, text -> the stored
    // script); replaceable so that tests can stand between them.
    std::function<QCoro::Task<QString>(QString url)> fetchText;
    std::function<QCoro::Task<Script>(Script script, QString text)> saveText;

protected:
    void setUp() override;

private:
    // Runs `operation` after every earlier one of the same script.
    QCoro::Task<void> withFile(qint64 scriptId, std::function<QCoro::Task<void>()> operation);
    std::optional<Script> stored(qint64 scriptId) const;
    qint64 bump(qint64 scriptId);
    void applyIfInUse(qint64 scriptId);

    QHash<qint64, qint64> revisions_;
    QHash<qint64, qint64> downloadSerials_;
    // The end of each script's chain, with the number of the operation
    // that ends it.
    QHash<qint64, std::pair<quint64, QFuture<void>>> fileQueues_;
    quint64 lastOperation_ = 0;
};

extern const NotifierCell<ScriptsAction> scriptsActionProvider;

} // namespace veltrin
