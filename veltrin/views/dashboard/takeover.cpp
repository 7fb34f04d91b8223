/*
 * Works out what one takeover row shows from the four inputs, then turns the result into a map
 * that QML can read. Nothing is kept between calls.
 */
#include "veltrin/views/dashboard/takeover.h"

namespace veltrin::views {

TakeoverRow takeoverRow(TakeoverSwitch which, const TakeoverInputs &inputs, bool withSubtitle) {
    TakeoverRow row;
    row.locked = which == TakeoverSwitch::systemProxy && !inputs.systemProxyAllowed;
    // A lock overrides the stored flag: with systemProxy true and systemProxyAllowed false the row
    // reads locked and off.
    row.value = !row.locked && (which == TakeoverSwitch::systemProxy ? inputs.systemProxy : inputs.tun);
    if (!withSubtitle)
        return row;
    // Tested before the off case, because a locked row has value false too.
    if (row.locked) {
        row.subtitleKey = QStringLiteral("managedByProvider");
    } else if (!row.value) {
        row.subtitleKey = QStringLiteral("disabled");
    } else if (which == TakeoverSwitch::systemProxy) {
        row.subtitleKey = QStringLiteral("portValue");
        row.port = inputs.mixedPort;
    } else {
        row.subtitleKey = QStringLiteral("enabled");
    }
    return row;
}

QVariantMap Takeover::row(const QString &which, bool systemProxy, bool systemProxyAllowed, bool tun, int mixedPort,
                          bool withSubtitle) const {
    // A text other than "tun", the empty one included, selects the system proxy row.
    const TakeoverSwitch kind = which == QLatin1String("tun") ? TakeoverSwitch::tun : TakeoverSwitch::systemProxy;
    const TakeoverRow r = takeoverRow(kind, {systemProxy, systemProxyAllowed, tun, mixedPort}, withSubtitle);
    return {{QStringLiteral("locked"), r.locked},
            {QStringLiteral("value"), r.value},
            {QStringLiteral("subtitleKey"), r.subtitleKey},
            {QStringLiteral("port"), r.port}};
}

} // namespace veltrin::views
