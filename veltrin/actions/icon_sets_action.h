#pragma once

// Icon sets: importing an icon-set document from a URL or a file,
// refreshing a set from its URL, storing the result.
//
// A refresh that finds the set deleted or its URL edited while it
// downloaded stores nothing; a rename made meanwhile survives it.

#include "veltrin/actions/action.h"
#include "veltrin/profiles/icon_set.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

class IconSetsAction : public Action {
public:
    // Imports the document at `url`; a URL already imported refreshes that
    // set (renamed when `name` is not empty) instead of adding another.
    QCoro::Task<IconSet> importUrl(QString url, QString name);
    // A new set from a document the user picked; MessageException "Not a
    // valid icon set" for a bad document.
    IconSet importContent(const QString &fileName, const QString &text);
    // Downloads the set's icons again; see the class comment for what is
    // given back when the refresh is dropped.
    QCoro::Task<IconSet> sync(IconSet set);

private:
    QCoro::Task<ParsedIconSet> download(QString url);
    static ParsedIconSet parse(const QString &text);
    static QString nameOf(const QString &first, const QString &second, const QString &third);
    QCoro::Task<std::optional<IconSet>> stored(qint64 id);
    IconSet put(const IconSet &set);
};

extern const NotifierCell<IconSetsAction> iconSetsActionProvider;

} // namespace veltrin
