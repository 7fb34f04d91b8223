/*
 * Turns the fields of a connection into the strings and numbers its QML views show, largely by
 * handing them to shared formatting functions. A metadata field that is absent reads as an empty
 * text, an empty list or 0, and the methods build on that instead of testing for the key. Only
 * `copy` has an effect outside its result.
 */
#include "veltrin/views/connection/connection_texts.h"

#include "veltrin/bind/view_calls.h"
#include "veltrin/common/host_ext.h"
#include "veltrin/common/num_ext.h"
#include "veltrin/common/time_text.h"
#include "veltrin/views/connection/tracker_columns.h"
#include "veltrin/views/connection/tracker_detail.h"

#include <QClipboard>
#include <QGuiApplication>

namespace veltrin::views {

QString ConnectionTexts::traffic(double bytes, bool perSecond) const {
    const QString text = veltrin::traffic(bytes).show();
    return perSecond ? text + QStringLiteral("/s") : text;
}

QString ConnectionTexts::duration(const QDateTime &start, const QDateTime &at) const {
    // An invalid `at`, which is the default argument, selects the current time.
    return trackerDurationText(
        std::chrono::milliseconds(start.msecsTo(at.isValid() ? at : QDateTime::currentDateTime())));
}

QString ConnectionTexts::country(const QVariantMap &metadata) const {
    return trackerDestinationCountry(metadata.value(QStringLiteral("destinationGeoIP")).toStringList());
}

QString ConnectionTexts::timeOfDay(const QDateTime &start) const { return showTime(start).trimmed(); }

QString ConnectionTexts::title(const QVariantMap &metadata) const {
    const QString host = metadata.value(QStringLiteral("host")).toString();
    return host.isEmpty() ? metadata.value(QStringLiteral("destinationIP")).toString() : decodeIdnHost(host);
}

QString ConnectionTexts::process(const QVariantMap &metadata) const {
    QString text = metadata.value(QStringLiteral("process")).toString();
    const qint64 uid = metadata.value(QStringLiteral("uid")).toLongLong();
    // A missing uid also reads as 0, so 0 adds nothing; "curl" with uid 1000 gives "curl(1000)".
    if (uid != 0)
        text += u'(' + QString::number(uid) + u')';
    return text.trimmed();
}

QString ConnectionTexts::endpoint(const QString &host, const QString &port) const {
    return trackerEndpointText(host, port);
}

// The cast needs `Tone` to keep the order of `OutboundTone`.
int ConnectionTexts::tone(const QString &outbound) const { return int(outboundTone(outbound)); }

void ConnectionTexts::copy(const QString &text) const {
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    bind::showInfoMessage(texts_.text(QStringLiteral("copySuccess")));
}

} // namespace veltrin::views
