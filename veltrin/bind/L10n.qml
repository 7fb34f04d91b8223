pragma Singleton
import QtQml
import Veltrin.Bind

// The texts of views: `L10n.tr("key")`, `L10n.tr("itemsCount", [n])`. A
// binding that calls tr reads the catalogue's revision through it, so it
// follows the interface language by itself.
QtObject {
    readonly property string localeName: TextCatalogue.localeName

    // The message of `key` with its arguments in order; the key itself
    // (logged) for an unknown key or a wrong number of arguments.
    function tr(key, args) {
        return TextCatalogue.revision >= 0 ? TextCatalogue.text(key, args === undefined ? [] : args) : key;
    }
}
