#pragma once

#include "veltrin/l10n/app_localizations.h"
#include "veltrin/l10n/localizations_object.h"
#include "veltrin/l10n/message_lookup.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace veltrin::test {

// Every test starts from the state at process start: nothing loaded, the
// placeholder lookup, only the catalogues the program carries.
class L10nTest : public ::testing::Test {
protected:
    void SetUp() override { resetAll(); }
    void TearDown() override { resetAll(); }

    static void resetAll() {
        l10n::testing::removeCatalogueTables();
        l10n::testing::resetLocalizations();
    }
};

// Small catalogues standing in for the translations that come later: a few
// keys each, so missing keys also show the English fallback.
inline constexpr l10n::CatalogueEntry kFrenchEntries[] = {
    {u"about", u"À propos"},
    {u"dashboard", u"Tableau de bord"},
    {u"daysAgo", u"{plural}", 1, 0, 0b100010, {{}, u"il y a 1 jour", {}, {}, {}, u"il y a {0} jours"}},
    {u"emptyTip", u"{0} ne peut pas être vide", 1},
    {u"search", u"Rechercher"},
};
inline constexpr l10n::CatalogueTable kFrench{u"fr", kFrenchEntries, int(std::size(kFrenchEntries))};

inline constexpr l10n::CatalogueEntry kChineseEntries[] = {
    {u"about", u"关于"},
    {u"dashboard", u"仪表盘"},
};
inline constexpr l10n::CatalogueTable kChinese{u"zh_CN", kChineseEntries, int(std::size(kChineseEntries))};

inline constexpr l10n::CatalogueEntry kRussianEntries[] = {
    {u"itemsCount",
     u"{plural}",
     1,
     0,
     0b111010,
     {{}, u"{0} элемент", {}, u"{0} элемента", u"{0} элементов", u"{0} элемента"}},
};
inline constexpr l10n::CatalogueTable kRussian{u"ru", kRussianEntries, int(std::size(kRussianEntries))};

// A carried catalogue by exact name; throws when the program lacks it.
inline const l10n::MessageLookup &catalogue(const char *name) {
    const l10n::MessageLookup *lookup = l10n::findExact(QString::fromLatin1(name));
    if (!lookup)
        throw std::runtime_error(std::string("no catalogue ") + name);
    return *lookup;
}

// The template and the given plural forms of an entry.
inline QList<QStringView> textsOf(const l10n::CatalogueEntry &e) {
    QList<QStringView> texts{e.text};
    for (QStringView form : e.forms) {
        if (!form.isNull())
            texts.append(form);
    }
    return texts;
}

// Arguments for an entry: `count` in the plural slot, "x0", "x1", ...
// elsewhere.
inline QVariantList sampleArguments(const l10n::CatalogueEntry &e, int count) {
    QVariantList args;
    for (int i = 0; i < e.argCount; ++i)
        args.append(i == e.pluralArg ? QVariant(count) : QVariant(QStringLiteral("x%1").arg(i)));
    return args;
}

// Every key, read through the views' facade with sample arguments, gives the
// catalogue's own entry: nothing falls back to another catalogue.
inline void expectFacadeReadsEveryKey(const l10n::LocalizationsObject &object, const l10n::MessageLookup &lookup,
                                      int count) {
    const QString locale = lookup.localeName();
    for (int i = 0; i < lookup.size(); ++i) {
        const l10n::CatalogueEntry &e = lookup.at(i);
        const QVariantList args = sampleArguments(e, count);
        EXPECT_EQ(object.text(e.key.toString(), args).toStdString(), l10n::formatEntry(e, args, locale).toStdString())
            << e.key.toString().toStdString();
    }
}

} // namespace veltrin::test
