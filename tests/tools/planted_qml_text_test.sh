#!/usr/bin/env bash
# The QML text check must refuse an unknown key and a wrong argument count:
# plant both in a scratch tree beside the real English catalogue and expect
# the check to fail and name each.
set -euo pipefail
check=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/veltrin/l10n/catalogues" "$scratch/veltrin/views"
cp "$source/veltrin/l10n/catalogues/en.json" "$scratch/veltrin/l10n/catalogues/"
cat > "$scratch/veltrin/views/Planted.qml" <<'QML'
import QtQuick
import Veltrin.Bind
Column {
    Text { text: L10n.tr("autoLaunch") }
    Text { text: L10n.tr("noSuchTextKey") }
    Text { text: L10n.tr("itemsCount") }
    SettingRow { labelKey: "noSuchLabelKey" }
    // A comment is no use: L10n.tr("commentedOutKey")
}
QML
if output=$("$check" "$scratch"); then
  echo "the planted text keys passed the check"
  exit 1
fi
echo "$output"
grep -q 'veltrin/views/Planted.qml:5: unknown text key "noSuchTextKey"' <<< "$output"
grep -q 'veltrin/views/Planted.qml:6: "itemsCount" takes 1 argument(s), given 0' <<< "$output"
grep -q 'veltrin/views/Planted.qml:7: unknown text key "noSuchLabelKey"' <<< "$output"
! grep -q 'Planted.qml:4' <<< "$output"
! grep -q 'commentedOutKey' <<< "$output"
