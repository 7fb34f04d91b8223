#pragma once

// The connection views' texts and tones for QML: amounts, ages, titles,
// outbound tones, and copying a detail's value (with the "copied"
// message).

#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include "veltrin/l10n/localizations_object.h"

namespace veltrin::views {

class ConnectionTexts : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    // The tones of OutboundTone, by number.
    enum Tone { Success, Error, Neutral, Primary };
    Q_ENUM(Tone)

    explicit ConnectionTexts(QObject *parent = nullptr) : QObject(parent) {}

    // "1.5KB"; `perSecond` adds "/s".
    Q_INVOKABLE QString traffic(double bytes, bool perSecond = false) const;
    // The age at `at` (now without one) of a connection started at
    // `start`.
    Q_INVOKABLE QString duration(const QDateTime &start, const QDateTime &at = QDateTime()) const;
    // The destination's country code (lower case) from the record's
    // metadata, empty when none of its GeoIP entries has a flag.
    Q_INVOKABLE QString country(const QVariantMap &metadata) const;
    // "HH:mm:ss".
    Q_INVOKABLE QString timeOfDay(const QDateTime &start) const;
    // The record's title (the host, decoded, or the destination IP) and
    // process text, from its metadata's fields.
    Q_INVOKABLE QString title(const QVariantMap &metadata) const;
    Q_INVOKABLE QString process(const QVariantMap &metadata) const;
    Q_INVOKABLE QString endpoint(const QString &host, const QString &port) const;
    Q_INVOKABLE int tone(const QString &outbound) const;
    // Puts `text` on the clipboard and tells the user.
    Q_INVOKABLE void copy(const QString &text) const;

private:
    l10n::LocalizationsObject texts_;
};

} // namespace veltrin::views
