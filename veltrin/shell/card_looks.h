#pragma once

// The raised surface of a status message card (elevation 3): a key shadow
// below and an ambient one around, in the scheme's shadow colour at 60 %
// of its opacity. `MessageCardLooks.shadows(colour)` for QML.

#include "veltrin/glass/surface_shadow.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::shell {

QList<glass::BoxShadow> messageCardShadows(const QColor &shadow);

class MessageCardLooks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit MessageCardLooks(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QList<veltrin::glass::BoxShadow> shadows(const QColor &shadow) const {
        return messageCardShadows(shadow);
    }
};

} // namespace veltrin::shell
