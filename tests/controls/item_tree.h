#pragma once

// Items a view makes (delegates, loaded items) are found through the item
// tree, not among the QObject children.

#include <QQuickItem>
#include <QString>

namespace veltrin::test {

inline QQuickItem *findNamed(QQuickItem *item, const QString &name) {
    if (!item || item->objectName() == name) {
        return item;
    }
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = findNamed(child, name)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace veltrin::test
