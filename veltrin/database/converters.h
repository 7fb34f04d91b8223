#pragma once

// The JSON text of structured columns. Each converter writes compact JSON
// and reads any valid JSON text of the right shape. The ones with a label
// restore their default on damaged text ("Discarded damaged <label> and
// restored defaults: <error>", one warning per value read); the others
// throw, which makes the row unreadable.

#include "veltrin/common/json_fwd.h"
#include "veltrin/config/profile_overrides.h"
#include "veltrin/payloads/ip_quality.h"
#include "veltrin/profiles/icon_set.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/records/values.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace veltrin {

struct StringMapConverter {
    static QString toSql(const OrderedMap<QString> &value);
    static OrderedMap<QString> fromSql(const QString &text); // label "string map"
};

struct StringListConverter {
    static QString toSql(const QStringList &value);
    static QStringList fromSql(const QString &text); // label "string list"
};

struct StringSetConverter {
    static QString toSql(const OrderedSet<QString> &value);
    static OrderedSet<QString> fromSql(const QString &text); // label "string set"
};

// A JSON object; no fallback.
struct JsonMapConverter {
    static QString toSql(const Json &value);
    static Json fromSql(const QString &text);
};

struct IconSetIconsConverter {
    static QString toSql(const QList<IconSetIcon> &value);
    static QList<IconSetIcon> fromSql(const QString &text);
};

struct IpQualityConverter {
    static QString toSql(const IpQuality &value);
    static IpQuality fromSql(const QString &text);
};

// NULL for none and for the default overrides.
struct ProfileOverridesConverter {
    static std::optional<QString> toSql(const std::optional<ProfileOverrides> &value);
    static std::optional<ProfileOverrides> fromSql(const std::optional<QString> &text); // "profile overrides"
};

struct SubscriptionInfoConverter {
    static std::optional<QString> toSql(const std::optional<SubscriptionInfo> &value);
    static std::optional<SubscriptionInfo> fromSql(const std::optional<QString> &text); // "subscription info"
};

} // namespace veltrin
