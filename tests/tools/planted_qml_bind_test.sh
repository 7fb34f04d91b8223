#!/usr/bin/env bash
# The QML name check must refuse an unknown cell, a field its value does
# not have, a feed read as another kind of cell or another cell read as a
# feed, an unknown command and a wrong argument count: plant each in a
# scratch tree and expect the check to fail and name each, and pass the
# right ones beside them.
set -euo pipefail
check=$1 build=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/veltrin/views"
cat > "$scratch/veltrin/views/Planted.qml" <<'QML'
import QtQuick
import Veltrin.Bind
Column {
    CellValue { id: launch; cell: "appSetting"; field: "autoLaunch" }
    CellValue { cell: "appSettin"; field: "autoLaunch" }
    CellValue { cell: "appSetting"; field: "autoLaunchh" }
    CellList { cell: "appSetting" }
    Command { id: write; name: "settings.write" }
    Command { id: nowhere; name: "settings.wirte" }
    DraftScope {
        cell: "customProxy"
        CellValue { cell: "customProxy"; field: "definition.name" }
        Text { text: "x"; Behavior on opacity { NumberAnimation {} } }
    }
    // A comment is no use: CellValue { cell: "commentedOutCell" }
    function go() {
        write.run(["appSetting", "autoLaunch", true, ""])
        write.run(["appSetting", "autoLaunch", { on: [1, 2] }])
    }
    FeedListModel { cell: "logs" }
    FeedListModel { cell: "appSetting" }
    CellValue { cell: "dnsQueries" }
}
QML
if output=$("$check" "$build" "$scratch"); then
  echo "the planted names passed the check"
  exit 1
fi
echo "$output"
grep -q 'veltrin/views/Planted.qml:5: unknown cell "appSettin"' <<< "$output"
grep -q 'veltrin/views/Planted.qml:6: cell "appSetting" has no field "autoLaunchh"' <<< "$output"
grep -q 'veltrin/views/Planted.qml:7: cell "appSetting" is no list of records' <<< "$output"
grep -q 'veltrin/views/Planted.qml:9: unknown command "settings.wirte"' <<< "$output"
grep -q 'veltrin/views/Planted.qml:17: "settings.write" takes 3 argument(s), given 4' <<< "$output"
grep -q 'veltrin/views/Planted.qml:21: cell "appSetting" is no feed' <<< "$output"
grep -q 'veltrin/views/Planted.qml:22: cell "dnsQueries" is a feed (a FeedListModel reads it)' <<< "$output"
for fine in 'Planted.qml:4:' 'Planted.qml:8:' 'Planted.qml:11:' 'Planted.qml:12:' 'Planted.qml:18:' 'Planted.qml:20:' commentedOutCell; do
  if grep -q "$fine" <<< "$output"; then
    echo "refused what is right: $fine"
    exit 1
  fi
done
