/*
 * Translates the tray menu between its typed form and the values the channel carries. On the
 * sending side, encode() numbers the items, builds one Json tree and derives from it both the text
 * used to detect changes and the QVariant menu, so the two cannot disagree. On the receiving side,
 * decodeTrayMenu() reads such a list back, checking types and limits as it goes. Callbacks do not
 * travel: they stay in EncodedTray::items under the number that the wire item carries as "id".
 */
#include "plugins/tray/tray_codec.h"

#include "veltrin/common/json.h"

namespace veltrin {

VELTRIN_ENUM_TABLE(TrayIconPosition)

namespace {

// The item maps in wire key order.
Json trayItemJson(int id, const TrayMenuItem &item) {
    Json out = Json::object();
    out["id"] = id;
    // An empty detail is left out just like a missing one, so switching between the two does not
    // count as a change.
    const auto putDetail = [&](const std::optional<QString> &detail) {
        if (detail && !detail->isEmpty())
            out["detail"] = detail->toStdString();
    };
    if (std::holds_alternative<TrayMenuSeparator>(item)) {
        out["type"] = "separator";
    } else if (const auto *action = std::get_if<TrayMenuAction>(&item)) {
        out["type"] = "action";
        out["label"] = action->label.toStdString();
        putDetail(action->detail);
        // Every item this program builds is enabled.
        out["enabled"] = true;
    } else if (const auto *box = std::get_if<TrayMenuCheckbox>(&item)) {
        out["type"] = "checkbox";
        out["label"] = box->label.toStdString();
        putDetail(box->detail);
        out["enabled"] = true;
        out["checked"] = box->checked;
        if (box->group && !box->group->isEmpty())
            out["group"] = box->group->toStdString();
    }
    return out;
}

// left() counts UTF-16 units, so a character outside the basic plane takes two of the 256.
QString boundedText(const QVariant &value) { return value.toString().left(kMaxTrayLabelLength); }

} // namespace

// Converts recursively. QVariantMap sorts its keys, so the order of an object's keys is lost here,
// while the order of array elements, and with it that of the menu, is kept.
QVariant jsonToVariant(const Json &json) {
    switch (json.type()) {
    case Json::value_t::object: {
        QVariantMap map;
        for (auto it = json.begin(); it != json.end(); ++it)
            map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return map;
    }
    case Json::value_t::array: {
        QVariantList list;
        for (const Json &element : json)
            list.append(jsonToVariant(element));
        return list;
    }
    case Json::value_t::string:
        return QString::fromStdString(json.get<std::string>());
    case Json::value_t::boolean:
        return json.get<bool>();
    // Integers become LongLong even when they started as int, as the item ids do; readers of the
    // channel's values have to accept both types.
    case Json::value_t::number_integer:
        return qint64(json.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return qint64(json.get<std::uint64_t>());
    case Json::value_t::number_float:
        return json.get<double>();
    // Null, among others, becomes an invalid QVariant.
    default:
        return {};
    }
}

EncodedTray TrayCodec::encode(const TraySpec &spec) {
    EncodedTray encoded;
    encoded.toolTip = spec.toolTip;
    Json menu = Json::array();
    int next = kFirstItemId;
    for (const TrayMenuItem &item : spec.menu) {
        // Separators use up a number too: an action, a separator and a checkbox get 1024, 1025 and
        // 1026. The numbers follow from the position alone, so an unchanged menu encodes to the
        // same text.
        const int id = next++;
        encoded.items.insert(id, item);
        menu.push_back(trayItemJson(id, item));
    }
    Json icon = Json::object();
    icon["asset"] = spec.icon.asset.toStdString();
    icon["isTemplate"] = spec.icon.isTemplate;
    icon["size"] = spec.icon.size;
    icon["position"] = enumName(spec.icon.position).toStdString();
    Json whole = Json::object();
    whole["icon"] = icon;
    whole["toolTip"] = spec.toolTip.toStdString();
    whole["menu"] = menu;
    encoded.json = QString::fromStdString(whole.dump());
    encoded.menu = jsonToVariant(menu).toList();
    encoded.icon = jsonToVariant(icon).toMap();
    return encoded;
}

QList<TrayWireItem> decodeTrayMenu(const QVariant &menu) {
    QList<TrayWireItem> items;
    // Anything that is not a list gives an empty menu, not an error.
    if (menu.typeId() != QMetaType::QVariantList)
        return items;
    const QVariantList list = menu.toList();
    for (const QVariant &entry : list) {
        // Counts the items accepted so far; skipped entries do not use up the limit.
        if (items.size() >= kMaxTrayMenuItems)
            break;
        const QVariantMap map = entry.toMap();
        const QVariant id = map.value(QStringLiteral("id"));
        // The type is checked because toInt() would also turn the text "5" into a number and a
        // missing id into 0.
        if (id.typeId() != QMetaType::Int && id.typeId() != QMetaType::LongLong)
            continue;
        TrayWireItem item;
        item.id = id.toInt();
        const QString type = map.value(QStringLiteral("type")).toString();
        if (type == QStringLiteral("separator")) {
            item.kind = TrayWireItem::Kind::separator;
        } else if (type == QStringLiteral("action") || type == QStringLiteral("checkbox")) {
            item.kind = type == QStringLiteral("action") ? TrayWireItem::Kind::action : TrayWireItem::Kind::checkbox;
            item.label = boundedText(map.value(QStringLiteral("label")));
            if (map.contains(QStringLiteral("detail")))
                item.detail = boundedText(map.value(QStringLiteral("detail")));
            // A missing "enabled" means enabled, a missing "checked" means unchecked.
            item.enabled = map.value(QStringLiteral("enabled"), true).toBool();
            item.checked = map.value(QStringLiteral("checked")).toBool();
            if (item.kind == TrayWireItem::Kind::checkbox && map.contains(QStringLiteral("group")))
                item.group = boundedText(map.value(QStringLiteral("group")));
        } else {
            continue;
        }
        items.append(item);
    }
    return items;
}

} // namespace veltrin
