#pragma once

#include "veltrin/common/enum_support.h"
#include "veltrin/common/json_fwd.h"

#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <variant>

namespace veltrin {

VELTRIN_ENUM(TrayIconPosition, leading, trailing)

struct TrayIcon {
    QString asset; // the icon's path among the program's asset files
    bool isTemplate = false;
    int size = 16;
    TrayIconPosition position = TrayIconPosition::leading;
};

struct TrayMenuAction {
    QString label;
    std::optional<QString> detail; // secondary text (the hotkey's label)
    bool enabled = true;
    std::function<void()> onTap;
};

struct TrayMenuCheckbox {
    QString label;
    bool checked = false;
    std::optional<QString> detail;
    bool enabled = true;
    std::function<void()> onChanged; // optional; receives no value
    // Checkboxes of one group are exclusive choices: the native half shows
    // them as radio items of one group where its menus have them.
    std::optional<QString> group;
};

struct TrayMenuSeparator {};

using TrayMenuItem = std::variant<TrayMenuAction, TrayMenuCheckbox, TrayMenuSeparator>;

struct TraySpec {
    TrayIcon icon;
    QString toolTip;
    QList<TrayMenuItem> menu;
};

// A description turned into what the channel sends: the menu as item maps,
// the items by number, and the JSON text that decides whether the tray
// changed (icon, tooltip and menu; not the resolved path, not the title).
struct EncodedTray {
    QString toolTip;
    QVariantList menu;
    QMap<int, TrayMenuItem> items;
    QString json;
    QVariantMap icon; // "asset", "isTemplate", "size", "position"
};

class TrayCodec {
public:
    static constexpr int kFirstItemId = 1024;
    static EncodedTray encode(const TraySpec &spec);
};

// One menu item as the native half reads it from the wire.
struct TrayWireItem {
    enum class Kind { action, checkbox, separator };
    int id = 0;
    Kind kind = Kind::action;
    QString label;
    std::optional<QString> detail;
    bool enabled = true;
    bool checked = false;
    std::optional<QString> group; // a checkbox's exclusive group

    bool operator==(const TrayWireItem &) const = default;
};

// Reads the "menu" list of a "show" call. Items without an integer id or
// with an unknown type are skipped; at most kMaxTrayMenuItems are read and
// texts are cut to kMaxTrayLabelLength characters.
inline constexpr int kMaxTrayMenuItems = 256;
inline constexpr int kMaxTrayLabelLength = 256;
QList<TrayWireItem> decodeTrayMenu(const QVariant &menu);

// Json (ordered) to the channel's QVariant values.
QVariant jsonToVariant(const Json &json);

} // namespace veltrin
