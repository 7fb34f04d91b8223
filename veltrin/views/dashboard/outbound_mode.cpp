/*
 * Turns the offered mode names into button records and decides whether a press is a change; both
 * go through glyphOfMode, so a mode without a button can't count as a change either.
 */
#include "veltrin/views/dashboard/outbound_mode.h"

#include <QVariantMap>

namespace veltrin::views {

namespace {

// An empty glyph marks an unknown mode; the match is case-sensitive, so "Rule" is unknown.
QString glyphOfMode(const QString &mode) {
    if (mode == QLatin1String("rule"))
        return QStringLiteral("modeRule");
    if (mode == QLatin1String("global"))
        return QStringLiteral("globe");
    if (mode == QLatin1String("direct"))
        return QStringLiteral("modeDirect");
    return {};
}

} // namespace

QList<OutboundModeButton> outboundModeButtons(const QStringList &offered, const QString &current) {
    QList<OutboundModeButton> buttons;
    for (const QString &mode : offered) {
        const QString glyph = glyphOfMode(mode);
        if (glyph.isEmpty())
            continue;
        // `first` is judged by the buttons kept so far, not by the position in `offered`: from
        // "x", "rule", "direct" the rule button is first and direct, set after the loop, is last.
        buttons.append({mode, glyph, mode == current, buttons.isEmpty(), false});
    }
    if (!buttons.isEmpty())
        buttons.last().last = true;
    return buttons;
}

bool outboundModeChanges(const QString &mode, const QString &current) {
    return !glyphOfMode(mode).isEmpty() && mode != current;
}

QVariantList OutboundMode::buttons(const QStringList &offered, const QString &current) const {
    QVariantList out;
    for (const OutboundModeButton &b : outboundModeButtons(offered, current)) {
        out.append(QVariantMap{{QStringLiteral("mode"), b.mode},
                               {QStringLiteral("glyph"), b.glyph},
                               {QStringLiteral("selected"), b.selected},
                               {QStringLiteral("first"), b.first},
                               {QStringLiteral("last"), b.last}});
    }
    return out;
}

} // namespace veltrin::views
