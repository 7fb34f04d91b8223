#pragma once

// The date facts the chips show: an expiry's date text and whether it has
// passed (QML singleton `ChipDates`).

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace veltrin::controls {

class ChipDates : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit ChipDates(QObject *parent = nullptr) : QObject(parent) {}

    // "dd-MM-yyyy" in local time; empty for an invalid time.
    Q_INVOKABLE QString dateText(const QDateTime &time) const;
    // Strictly before now: an expiry at this very instant has not passed.
    Q_INVOKABLE bool expired(const QDateTime &time) const;
};

} // namespace veltrin::controls
