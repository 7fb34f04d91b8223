// The app-bar records (value equality with functions by identity, hashes,
// copy-with, text forms) and the kit's texts, which follow the language.
#include "tests/support/view/view_harness.h"
#include "veltrin/kit/glyph_catalogue.h"
#include "veltrin/kit/kit_models.h"
#include "veltrin/l10n/localization_delegates.h"

#include <QJSEngine>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::kit;

// Two script functions with the same source stand in for callbacks, and each record is compared
// with a copy that differs in one field, so a failing line names the field that equality missed.
// The second test loads a view once and then switches languages under it, comparing the kit's
// getters with the texts the app's delegate returns.
TEST(KitModels, RecordsCompareByValueAndFunctionIdentity) {
    QJSEngine js;
    const QJSValue handler = js.evaluate(QStringLiteral("(function () {})"));
    // Evaluating the same source again makes a second function object, so comparing by text would
    // wrongly call the two handlers equal.
    const QJSValue other = js.evaluate(QStringLiteral("(function () {})"));
    const GlyphRef lock(catalogueGlyph(u"lock"));

    const IconButtonData a{lock, handler, QStringLiteral("Lock"), false, std::nullopt};
    // The GlyphRef is built anew here, so equality has to come from the glyph it refers to.
    const IconButtonData b{GlyphRef(catalogueGlyph(u"lock")), handler, QStringLiteral("Lock"), false, std::nullopt};
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    // An argument of nullopt or {} keeps the field, so only the handler changes here.
    EXPECT_NE(a, a.copyWith(std::nullopt, other));
    EXPECT_NE(a, a.copyWith(GlyphRef(AppGlyphs::sidebar(0))));
    EXPECT_NE(a, a.copyWith({}, {}, {}, {}, true));
    EXPECT_TRUE(a.enabled());
    // Loading, or no handler: disabled.
    EXPECT_FALSE(a.copyWith({}, {}, {}, true).enabled());
    // A default QJSValue is undefined and cannot be called, which disables the button although
    // isLoading is false.
    EXPECT_FALSE((IconButtonData{lock, QJSValue(), std::nullopt, false, std::nullopt}).enabled());
    EXPECT_EQ(a.toString(),
              QStringLiteral("IconButtonData(glyph: Glyph, onPressed: Closure, tooltip: Lock, isLoading: false, "
                             "isSelected: null)"));

    // Opening the search keeps its callback; the bar's state follows.
    const AppBarSearchState closed{handler, std::nullopt};
    const AppBarSearchState opened = closed.copyWith(std::nullopt, QString(""));
    EXPECT_TRUE(opened.onSearch.strictlyEquals(handler));
    EXPECT_EQ(opened.query, QString(""));
    EXPECT_NE(closed, opened);
    const AppBarState bar{closed};
    EXPECT_EQ(bar.copyWith(opened).searchState, opened);
    // The nested search state is built separately, so the bar has to compare it by value.
    EXPECT_EQ(bar, (AppBarState{AppBarSearchState{handler, std::nullopt}}));
    EXPECT_EQ(qHash(bar), qHash(AppBarState{AppBarSearchState{handler, std::nullopt}}));
    EXPECT_EQ(AppBarState{}.toString(), QStringLiteral("AppBarState(searchState: null)"));
}

TEST(KitTexts, FollowTheInterfaceLanguage) {
    test::ViewHarness harness;
    QQuickItem *root = harness.load(R"(
import QtQuick
import Veltrin.Kit
Text { text: UiLocalizations.search + "|" + UiLocalizations.showMore }
)");
    ASSERT_TRUE(root);
    for (const char *language : {"en", "es", "ja"}) {
        // The load returns the texts and also makes them current, which is why the kit object
        // below needs no language passed to it.
        const auto texts = AppUiLocalizationsDelegate::load(l10n::AppLocale(QString::fromLatin1(language)));
        UiLocalizations kit;
        const std::pair<QString, QString> getters[] = {
            {kit.back(), texts->back()},
            {kit.cancel(), texts->cancel()},
            {kit.clearSearch(), texts->clearSearch()},
            {kit.close(), texts->close()},
            {kit.hidePassword(), texts->hidePassword()},
            {kit.more(), texts->more()},
            {kit.noSearchResults(), texts->noSearchResults()},
            {kit.reset(), texts->reset()},
            {kit.search(), texts->search()},
            {kit.showLess(), texts->showLess()},
            {kit.showMore(), texts->showMore()},
            {kit.showPassword(), texts->showPassword()},
            {kit.sort(), texts->sort()},
            {kit.submit(), texts->submit()},
        };
        for (const auto &[mine, app] : getters) {
            EXPECT_EQ(mine, app) << language;
            // Without this, two getters that both returned nothing would pass as equal.
            EXPECT_FALSE(mine.isEmpty());
        }
        // The view's binding followed the load.
        EXPECT_EQ(root->property("text").toString(), texts->search() + "|" + texts->showMore()) << language;
    }
    // The loaded language outlives the harness and the loop ended on Japanese, so English is put
    // back for whatever runs next.
    AppUiLocalizationsDelegate::load(l10n::AppLocale(QStringLiteral("en")));
    EXPECT_EQ(UiLocalizations().showMore(), QStringLiteral("Expand"));
}
