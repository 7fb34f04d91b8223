#pragma once

// The outbound mode card's buttons: one per offered mode, in the offered
// order, the current one selected (none when the current mode is not
// offered, as right after the subscription forbade global). A press on a
// mode other than the current one asks the setup action to switch, which
// asks first while the subscription manages "clash.mode".

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace veltrin::views {

struct OutboundModeButton {
    QString mode;  // wire name: "rule", "global", "direct" (its label's key too)
    QString glyph; // the catalogue glyph
    bool selected = false;
    bool first = false;
    bool last = false;

    bool operator==(const OutboundModeButton &) const = default;
};

// Modes that are not one of the three are dropped.
QList<OutboundModeButton> outboundModeButtons(const QStringList &offered, const QString &current);
// Whether pressing `mode` asks for a change.
bool outboundModeChanges(const QString &mode, const QString &current);

// For QML: OutboundMode.buttons(offered, current) as maps of the fields
// above; OutboundMode.changes(mode, current).
class OutboundMode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit OutboundMode(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QVariantList buttons(const QStringList &offered, const QString &current) const;
    Q_INVOKABLE bool changes(const QString &mode, const QString &current) const {
        return outboundModeChanges(mode, current);
    }
};

} // namespace veltrin::views
