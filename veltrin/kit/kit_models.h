#pragma once

// The kit's small shared records: the app-bar buttons and search
// (IconButtonData, AppBarState, AppBarSearchState: value equality, a hash,
// copy-with keeping the fields not given, a text form with the fields in
// order), the card header's Info, and UiLocalizations, the kit's own fixed
// texts, which follow the interface language.

#include "veltrin/kit/glyph_icon.h"
#include "veltrin/l10n/localizations_object.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace veltrin::kit {

// An app-bar button: without a callable `onPressed` (or while loading) it
// is disabled; while loading a spinner stands for the glyph.
struct IconButtonData {
    GlyphRef glyph;
    QJSValue onPressed;
    std::optional<QString> tooltip;
    bool isLoading = false;
    std::optional<bool> isSelected;

    bool enabled() const { return !isLoading && onPressed.isCallable(); }
    // Functions compare as function values (the same function object).
    bool operator==(const IconButtonData &other) const;
    IconButtonData copyWith(std::optional<GlyphRef> glyph = {}, std::optional<QJSValue> onPressed = {},
                            std::optional<QString> tooltip = {}, std::optional<bool> isLoading = {},
                            std::optional<bool> isSelected = {}) const;
    QString toString() const;
};

struct AppBarSearchState {
    QJSValue onSearch;
    // None while the search field is closed, empty right after it opens.
    std::optional<QString> query;

    bool operator==(const AppBarSearchState &other) const;
    AppBarSearchState copyWith(std::optional<QJSValue> onSearch = {}, std::optional<QString> query = {}) const;
    QString toString() const;
};

struct AppBarState {
    // None when the page offers no search.
    std::optional<AppBarSearchState> searchState;

    bool operator==(const AppBarState &other) const = default;
    AppBarState copyWith(std::optional<AppBarSearchState> searchState = {}) const;
    QString toString() const;
};

// A hash over the record's type and fields (functions by identity are left
// out: equal records still hash equally).
size_t qHash(const IconButtonData &data, size_t seed = 0);
size_t qHash(const AppBarSearchState &state, size_t seed = 0);
size_t qHash(const AppBarState &state, size_t seed = 0);

// A card header's label and optional glyph.
struct Info {
    QString label;
    GlyphRef glyph;
};

// The kit's fixed texts in the current interface language. QML:
// `UiLocalizations.search`; every text changes with the language.
class UiLocalizations : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString back READ back NOTIFY changed)
    Q_PROPERTY(QString cancel READ cancel NOTIFY changed)
    Q_PROPERTY(QString clearSearch READ clearSearch NOTIFY changed)
    Q_PROPERTY(QString close READ close NOTIFY changed)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    Q_PROPERTY(QString expireTime READ expireTime NOTIFY changed)
    Q_PROPERTY(QString hidePassword READ hidePassword NOTIFY changed)
    Q_PROPERTY(QString more READ more NOTIFY changed)
    Q_PROPERTY(QString noSearchResults READ noSearchResults NOTIFY changed)
    Q_PROPERTY(QString reset READ reset NOTIFY changed)
    Q_PROPERTY(QString scrollBar READ scrollBar NOTIFY changed)
    Q_PROPERTY(QString search READ search NOTIFY changed)
    Q_PROPERTY(QString showLess READ showLess NOTIFY changed)
    Q_PROPERTY(QString showMore READ showMore NOTIFY changed)
    Q_PROPERTY(QString showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(QString sort READ sort NOTIFY changed)
    Q_PROPERTY(QString submit READ submit NOTIFY changed)
public:
    explicit UiLocalizations(QObject *parent = nullptr);

    QString back() const { return text("back"); }
    QString cancel() const { return text("cancel"); }
    QString clearSearch() const { return text("clearSearch"); }
    QString close() const { return text("close"); }
    QString deleteLabel() const { return text("delete"); }
    QString expireTime() const { return text("expireTime"); }
    QString hidePassword() const { return text("hidePassword"); }
    QString more() const { return text("more"); }
    QString noSearchResults() const { return text("noSearchResults"); }
    QString reset() const { return text("reset"); }
    QString scrollBar() const { return text("scrollBar"); }
    QString search() const { return text("search"); }
    QString showLess() const { return text("showLess"); }
    QString showMore() const { return text("showMore"); }
    QString showPassword() const { return text("showPassword"); }
    QString sort() const { return text("sort"); }
    QString submit() const { return text("submit"); }

signals:
    void changed();

private:
    QString text(const char *key) const { return texts_.text(QString::fromLatin1(key)); }

    l10n::LocalizationsObject texts_;
};

} // namespace veltrin::kit
