/*
 * Implements comparison, copying, hashing and text forms for the app-bar records, and ties the
 * kit's texts to the interface language. The records are plain values: copyWith returns a changed
 * copy and leaves the original alone. Equality and hash must be kept in step, so a field may enter
 * a hash only if it also takes part in equality. The textOf overloads give each field type one
 * spelling, which the toString methods share.
 */
#include "veltrin/kit/kit_models.h"

#include <QHash>

namespace veltrin::kit {

namespace {

// Uses JavaScript's === comparison: two undefined handlers are equal, while two closures created
// separately differ even when their source is the same.
bool sameFunction(const QJSValue &a, const QJSValue &b) { return a.strictlyEquals(b); }

QString textOf(const std::optional<QString> &value) { return value ? *value : QStringLiteral("null"); }
QString textOf(const std::optional<bool> &value) {
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}
QString textOf(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
// Any value other than undefined or null prints as a closure, with no check that it can be called.
QString textOf(const QJSValue &value) {
    return value.isUndefined() || value.isNull() ? QStringLiteral("null") : QStringLiteral("Closure");
}
QString textOf(const GlyphRef &glyph) { return glyph.valid() ? QStringLiteral("Glyph") : QStringLiteral("null"); }

} // namespace

bool IconButtonData::operator==(const IconButtonData &other) const {
    return glyph == other.glyph && sameFunction(onPressed, other.onPressed) && tooltip == other.tooltip &&
           isLoading == other.isLoading && isSelected == other.isSelected;
}

// An empty argument means "keep", so copyWith cannot turn a tooltip or selection back to none;
// assign the field directly for that. A given false or empty string is still a value and does
// replace the old one.
IconButtonData IconButtonData::copyWith(std::optional<GlyphRef> glyph, std::optional<QJSValue> onPressed,
                                        std::optional<QString> tooltip, std::optional<bool> isLoading,
                                        std::optional<bool> isSelected) const {
    IconButtonData copy = *this;
    if (glyph) {
        copy.glyph = *glyph;
    }
    if (onPressed) {
        copy.onPressed = *onPressed;
    }
    if (tooltip) {
        copy.tooltip = tooltip;
    }
    if (isLoading) {
        copy.isLoading = *isLoading;
    }
    if (isSelected) {
        copy.isSelected = isSelected;
    }
    return copy;
}

QString IconButtonData::toString() const {
    // The texts go into a single arg() call, which fills the placeholders in one pass. With
    // chained calls, a tooltip containing "%4" would itself be filled in.
    return QStringLiteral("IconButtonData(glyph: %1, onPressed: %2, tooltip: %3, isLoading: %4, isSelected: %5)")
        .arg(textOf(glyph), textOf(onPressed), textOf(tooltip), textOf(isLoading), textOf(isSelected));
}

bool AppBarSearchState::operator==(const AppBarSearchState &other) const {
    return sameFunction(onSearch, other.onSearch) && query == other.query;
}

AppBarSearchState AppBarSearchState::copyWith(std::optional<QJSValue> onSearch, std::optional<QString> query) const {
    AppBarSearchState copy = *this;
    if (onSearch) {
        copy.onSearch = *onSearch;
    }
    // An empty query is stored as an open search with no text; only a missing argument keeps the
    // old query.
    if (query) {
        copy.query = query;
    }
    return copy;
}

QString AppBarSearchState::toString() const {
    return QStringLiteral("AppBarSearchState(onSearch: %1, query: %2)").arg(textOf(onSearch), textOf(query));
}

AppBarState AppBarState::copyWith(std::optional<AppBarSearchState> searchState) const {
    AppBarState copy = *this;
    if (searchState) {
        copy.searchState = searchState;
    }
    return copy;
}

QString AppBarState::toString() const {
    return QStringLiteral("AppBarState(searchState: %1)")
        .arg(searchState ? searchState->toString() : QStringLiteral("null"));
}

// Each optional is hashed as a value plus a has_value flag, because value_or alone would make no
// selection and a selection of false look the same. The glyph enters by the address of its object.
size_t qHash(const IconButtonData &data, size_t seed) {
    return qHashMulti(seed, QStringLiteral("IconButtonData"), data.glyph.glyph().get(),
                      data.tooltip.value_or(QString()), data.tooltip.has_value(), data.isLoading,
                      data.isSelected.value_or(false), data.isSelected.has_value());
}

size_t qHash(const AppBarSearchState &state, size_t seed) {
    return qHashMulti(seed, QStringLiteral("AppBarSearchState"), state.query.value_or(QString()),
                      state.query.has_value());
}

// The inner hash runs with its default seed, and the caller's seed is mixed in here at the outer
// level. The flag separates a missing search state from one whose hash happens to be 0.
size_t qHash(const AppBarState &state, size_t seed) {
    return qHashMulti(seed, QStringLiteral("AppBarState"), state.searchState ? qHash(*state.searchState) : 0,
                      state.searchState.has_value());
}

// One signal notifies every text property, so QML reads them all again when the locale changes.
// Nothing is cached here.
UiLocalizations::UiLocalizations(QObject *parent) : QObject(parent) {
    connect(&texts_, &l10n::LocalizationsObject::localeChanged, this, &UiLocalizations::changed);
}

} // namespace veltrin::kit
