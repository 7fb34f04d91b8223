/*
 * Reads stored app settings and brings older content to today's form. AppSettingProps::fromJson()
 * works on a copy of the JSON: it rewrites the dashboard cards, the tab animation and the sidebar
 * state there, reads the filters separately, and hands the copy to the generic record reader. Card
 * lists pass through cardsFromJson(), which picks between a current and an earlier format.
 * safeFromJson() wraps the same path with salvaging, while toJson() writes the record without any
 * conversion.
 */
#include "veltrin/settings/app_settings.h"

#include "veltrin/records/record_impl.h"
#include "veltrin/records/salvage.h"
#include "veltrin/settings/appearance_settings.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace veltrin {

// ------------------------------------------------------------------ filters

VELTRIN_RECORD_IMPL(Filter, VELTRIN_FILTER_FIELDS)
VELTRIN_RECORD_JSON_IMPL(Filter)

namespace {

Filter preset(const char *label, const char *regex) {
    return Filter({.label = QString::fromUtf8(label), .regex = QString::fromUtf8(regex)});
}

// The presets of earlier versions, by expression, with the label each
// belonged to. A stored preset that still is one of them is replaced by
// today's preset of that label.
const QHash<QString, QString> &earlierPresetLabels() {
    static const QHash<QString, QString> table = [] {
        // This text must stay exactly as it was stored, because a filter is recognised by its
        // whole expression. Each label also has to exist in defaultFilters().
        const std::pair<const char *, const char *> rows[] = {
            {R"((?i)🇭🇰|港|(?<![a-z])hk(?![a-z])|hong\s*kong)", "Hong Kong"},
            {R"((?i)🇹🇼|台湾|台灣|台北|新北|彰化|(?<![a-z])tw(?![a-z])|taiwan)", "Taiwan"},
            {R"((?i)🇯🇵|日本|东京|東京|大阪|埼玉|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka)", "Japan"},
            {R"((?i)🇸🇬|新加坡|狮城|獅城|(?<![a-z])sg(?![a-z])|singapore)", "Singapore"},
            {R"((?i)🇺🇸|美国|美國|美西|美东|美東|洛杉矶|圣何塞|西雅图|硅谷|纽约|(?<![a-z])usa?(?![a-z])|united\s*states)",
             "United States"},
            {R"((?i)🇰🇷|韩国|韓國|首尔|首爾|(?<![a-z])kr(?![a-z])|korea|seoul)", "South Korea"},
            {R"((?i)🇬🇧|英国|英國|伦敦|倫敦|(?<![a-z])(uk|gb)(?![a-z])|united\s*kingdom|britain|london)",
             "United Kingdom"},
            {R"((?i)剩余|剩餘|已用|流量\s*[:：]|traffic|remaining)", "Remaining Traffic"},
            {R"((?i)到期|过期|過期|有效期|expir)", "Expiry Date"},
            {R"((?i)重置|reset)", "Traffic Reset"},
            {R"((?i)官网|官網|网址|網址|域名|公告|套餐|客服|群组|群組|频道|頻道|website|telegram|(?<![a-z])tg(?![a-z]))",
             "Website & Notices"},
        };
        QHash<QString, QString> out;
        for (const auto &[regex, label] : rows)
            out.insert(QString::fromUtf8(regex), QString::fromUtf8(label));
        return out;
    }();
    return table;
}

} // namespace

// Labels tie these presets to earlierPresetLabels(). If a label changes here only, the lookup in
// filtersFromJson() falls back to index 0 and an old preset turns into the first one. If an
// expression changes, its old text belongs in that table, or stored copies keep it. The letter
// checks around short codes let "US-1" match but not "plus".
const QList<Filter> &defaultFilters() {
    static const QList<Filter> filters{
        preset("Hong Kong", R"((?i)🇭🇰|(?<![a-z])hk(?![a-z])|hong\s*kong|гонконг)"),
        preset("Taiwan", R"((?i)🇹🇼|(?<![a-z])tw(?![a-z])|taiwan|тайван)"),
        preset("Japan", R"((?i)🇯🇵|(?<![a-z])jp(?![a-z])|japan|tokyo|osaka|япони|токио)"),
        preset("Singapore", R"((?i)🇸🇬|(?<![a-z])sg(?![a-z])|singapore|сингапур)"),
        preset("United States", R"((?i)🇺🇸|(?<![a-z])usa?(?![a-z])|united\s*states|сша)"),
        preset("South Korea", R"((?i)🇰🇷|(?<![a-z])kr(?![a-z])|korea|seoul|коре[яи])"),
        preset("United Kingdom", R"((?i)🇬🇧|(?<![a-z])(uk|gb)(?![a-z])|united\s*kingdom|britain|london|британи|лондон)"),
        preset("Remaining Traffic", R"((?i)traffic|remaining|трафик|остал)"),
        preset("Expiry Date", R"((?i)expir|истека|истёк|срок)"),
        preset("Traffic Reset", R"((?i)reset|сброс)"),
        preset("Website & Notices", R"((?i)website|telegram|(?<![a-z])tg(?![a-z])|сайт|канал)"),
    };
    return filters;
}

QList<Filter> filtersFromJson(const Json &list) {
    const QList<Filter> &current = defaultFilters();
    QHash<QString, qsizetype> currentByLabel;
    for (qsizetype i = 0; i < current.size(); ++i)
        currentByLabel.insert(current[i].label(), i);
    const QHash<QString, QString> &earlier = earlierPresetLabels();
    return rec::readList<Filter>(list, [&](const Json &item) {
        if (!item.is_object())
            rec::throwWrongKind("an object", item);
        const Filter filter = Filter::fromJson(item);
        const auto label = earlier.constFind(filter.regex());
        // Expression and label must both match. A preset the user renamed counts as their own and
        // stays as stored; a match is replaced as a whole record, at the same place in the list.
        if (label != earlier.constEnd() && *label == filter.label())
            return current[currentByLabel.value(filter.label())];
        return filter;
    });
}

// ---------------------------------------------------------- dashboard cards

namespace {

// Card names of earlier versions and the card each is today.
std::optional<DashboardWidget> earlierCard(const QString &name) {
    // Several old names lead to one card, such as systemProxyButton and tunButton to
    // networkTakeover, so callers have to drop duplicates.
    static const QHash<QString, DashboardWidget> table{
        {QStringLiteral("announce"), DashboardWidget::announcement},
        {QStringLiteral("metainfo"), DashboardWidget::profiles},
        {QStringLiteral("serviceInfo"), DashboardWidget::profiles},
        {QStringLiteral("changeServerButton"), DashboardWidget::currentOutbound},
        {QStringLiteral("networkDetection"), DashboardWidget::intranetIp},
        {QStringLiteral("outboundModeV2"), DashboardWidget::outboundMode},
        {QStringLiteral("systemProxyButton"), DashboardWidget::networkTakeover},
        {QStringLiteral("tunButton"), DashboardWidget::networkTakeover},
        {QStringLiteral("connections"), DashboardWidget::connectionStats},
        {QStringLiteral("requests"), DashboardWidget::connectionStats},
        {QStringLiteral("dnsQueries"), DashboardWidget::connectionStats},
        {QStringLiteral("trafficUsage"), DashboardWidget::networkSpeed},
    };
    const auto it = table.constFind(name);
    return it == table.constEnd() ? std::nullopt : std::optional<DashboardWidget>(*it);
}

std::optional<DashboardWidget> cardOf(const Json &item) {
    if (!item.is_string())
        return std::nullopt;
    const QString name = QString::fromStdString(item.get_ref<const std::string &>());
    // Old names win over today's wire names. A new card must not reuse a name from that table, or
    // it would be read as the older mapping.
    if (const auto earlier = earlierCard(name))
        return earlier;
    return enumFromWire<DashboardWidget>(name);
}

void appendUnique(QList<DashboardWidget> &out, DashboardWidget card) {
    if (!out.contains(card))
        out.append(card);
}

QList<DashboardWidget> currentFormatCards(const Json &array) {
    QList<DashboardWidget> out;
    for (const Json &item : array) {
        if (const auto card = cardOf(item))
            appendUnique(out, *card);
    }
    // A stored empty list is kept as a dashboard without cards; a list in which nothing was
    // recognised gets the defaults.
    if (!out.isEmpty() || array.empty())
        return out;
    return platformDefaultDashboardWidgets();
}

// Turns an earlier list into today's cards. The old default set becomes today's default, as does a
// list with nothing usable; otherwise the mapped cards follow currentOutbound. So tunButton and
// systemProxyButton together give currentOutbound and networkTakeover.
QList<DashboardWidget> earlierFormatCards(const Json &array) {
    static const QSet<QString> earlierDefaultSet{
        QStringLiteral("networkSpeed"), QStringLiteral("systemProxyButton"), QStringLiteral("tunButton"),
        QStringLiteral("outboundMode"), QStringLiteral("networkDetection"),  QStringLiteral("trafficUsage"),
        QStringLiteral("intranetIp"),
    };
    static const QSet<QString> withdrawn{QStringLiteral("zashboardButton"), QStringLiteral("runTime"),
                                         QStringLiteral("overrideDnsButton"), QStringLiteral("overrideNtpButton")};
    QSet<QString> names;
    for (const Json &item : array) {
        if (!item.is_string())
            continue;
        const QString name = QString::fromStdString(item.get_ref<const std::string &>());
        // Folded so that either spelling matches earlierDefaultSet. Order and repeats do not
        // count, since sets are compared.
        names.insert(name == QLatin1String("outboundModeV2") ? QStringLiteral("outboundMode") : name);
    }
    if (names == earlierDefaultSet)
        return platformDefaultDashboardWidgets();

    QList<DashboardWidget> mapped;
    // Stays true while each unmapped entry is a withdrawn card. A list of runTime alone, or an
    // empty one, then ends as just currentOutbound, but runTime beside an unknown name ends as the
    // defaults.
    bool onlyWithdrawn = true;
    for (const Json &item : array) {
        if (const auto card = cardOf(item))
            mapped.append(*card);
        else if (!item.is_string() || !withdrawn.contains(QString::fromStdString(item.get_ref<const std::string &>())))
            onlyWithdrawn = false;
    }
    if (mapped.isEmpty() && !onlyWithdrawn)
        return platformDefaultDashboardWidgets();
    // Only lists without the name currentOutbound come here, so the card is added in front.
    // changeServerButton maps to it as well and is then not added twice.
    QList<DashboardWidget> out{DashboardWidget::currentOutbound};
    for (DashboardWidget card : mapped)
        appendUnique(out, card);
    return out;
}

QList<DashboardWidget> cardsFromJson(const Json &value, bool markedCurrent) {
    if (!value.is_array())
        return platformDefaultDashboardWidgets();
    // Without a mark from the caller, the name currentOutbound tells the formats apart. A
    // converted list contains that card, so it is taken as current once stored and read again.
    const bool hasCurrentOutbound =
        std::any_of(value.begin(), value.end(), [](const Json &item) { return item == "currentOutbound"; });
    if (markedCurrent || hasCurrentOutbound)
        return currentFormatCards(value);
    return earlierFormatCards(value);
}

// Unlike the set comparison for earlier lists, this one depends on order. The short list equals
// platformDefaultDashboardWidgets(); when that changes, the new default belongs here too, or an
// untouched dashboard without the mark counts as chosen.
bool isKnownDefaultCardList(const QList<DashboardWidget> &cards) {
    using W = DashboardWidget;
    static const QList<W> shortDefault{W::currentOutbound, W::profiles};
    static const QList<W> longDefault{W::currentOutbound, W::networkSpeed, W::outboundMode, W::profiles,
                                      W::proxyGroups};
    return cards == shortDefault || cards == longDefault;
}

Json cardsJson(const QList<DashboardWidget> &cards) {
    Json out = Json::array();
    for (DashboardWidget card : cards)
        out.push_back(wireName(card).toStdString());
    return out;
}

} // namespace

const QList<DashboardWidget> &platformDefaultDashboardWidgets() {
    static const QList<DashboardWidget> cards{DashboardWidget::currentOutbound, DashboardWidget::profiles};
    return cards;
}

QList<DashboardWidget> dashboardWidgetsFromJson(const Json &value) { return cardsFromJson(value, false); }

QList<DashboardWidget> dashboardWidgetsNamed(const QStringList &names) {
    const QStringList &wires = enumTable<DashboardWidget>().wireNames;
    QList<DashboardWidget> out;
    for (const QString &name : names) {
        const QString trimmed = name.trimmed();
        // The position in wireNames is used as the enum value, so both must keep the same order.
        // Old card names are not looked up here, and a name that matches nothing is skipped, which
        // can leave the result empty.
        for (qsizetype i = 0; i < wires.size(); ++i) {
            if (wires[i].compare(trimmed, Qt::CaseInsensitive) == 0) {
                appendUnique(out, DashboardWidget(i));
                break;
            }
        }
    }
    return out;
}

// ------------------------------------------------------------- app settings

VELTRIN_RECORD_IMPL(AppSettingProps, VELTRIN_APP_SETTING_PROPS_FIELDS)

AppSettingProps AppSettingProps::fromJson(const Json &json) {
    if (!json.is_object())
        return rec::readJson<AppSettingProps>(json);
    // The upgrade steps read from json, which stays unchanged, and write their results here.
    Json converted = json;

    // Dashboard cards: a list stored beside "dashboardWidgetsChosen" is in
    // the current format even without "currentOutbound".
    // Without that mark, a stored list other than a known default was chosen.
    const bool hasChosen = json.contains("dashboardWidgetsChosen");
    bool chosen = false;
    if (const Json *widgets = rec::presentMember(json, "dashboardWidgets")) {
        const QList<DashboardWidget> cards = cardsFromJson(*widgets, hasChosen && widgets->is_array());
        converted["dashboardWidgets"] = cardsJson(cards);
        // Judged on the upgraded cards: an earlier default list becomes today's default and so
        // does not count as chosen.
        chosen = widgets->is_array() && !isKnownDefaultCardList(cards);
    }
    if (!hasChosen)
        converted["dashboardWidgetsChosen"] = chosen;

    converted["tabAnimation"] = readTabAnimation(json);
    converted["sidebarExpanded"] = readSidebarExpanded(json);

    // Filters are read apart: a preset of an earlier version becomes the
    // current one.
    const Json *filters = rec::presentMember(json, "filters");
    if (!filters)
        return rec::readJson<AppSettingProps>(converted);
    QList<Filter> filterList;
    try {
        filterList = filtersFromJson(*filters);
    } catch (JsonReadError &e) {
        // The reader reports the first damaged field in field order: a
        // field before "filters" that fails wins.
        Json before = Json::object();
        // Reads the fields before "filters" once more on their own. If one is damaged, its error
        // leaves from here in place of the filter error; otherwise the filter error goes on.
        for (const auto &f : recordFields().fields) {
            if (f.key == "filters")
                break;
            if (const auto it = converted.find(f.key); it != converted.end())
                before[f.key] = *it;
        }
        (void)rec::readJson<AppSettingProps>(before);
        // e is a reference, so the plain throw passes on the same error with "filters" added to
        // its path.
        e.prefixPath(QStringLiteral("filters"));
        throw;
    }
    // The upgraded list goes in through copyWith; taking the stored one would bring the old
    // expressions back.
    return rec::readJson<AppSettingProps>(converted, "filters").copyWith({.filters = filterList});
}

AppSettingProps AppSettingProps::safeFromJson(const Json &json) {
    // Null gives the defaults. Anything else is salvaged with fromJson() as the decoder, so
    // recovered settings pass through the same upgrades.
    if (json.is_null())
        return AppSettingProps();
    return decodeSalvaging(QStringLiteral("app settings"), json, [](const Json &j) { return fromJson(j); });
}

Json AppSettingProps::toJson() const { return rec::writeJson(*this); }

} // namespace veltrin
