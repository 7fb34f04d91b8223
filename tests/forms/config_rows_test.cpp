// The subtitles of a form's rows as tables: a secret never in clear (and
// nothing for an empty one), a text as it is, a list's or a map's count.
#include "veltrin/forms/form_model.h"
#include "veltrin/l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::forms;

namespace {
class ConfigRows : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
};
} // namespace

TEST_F(ConfigRows, TextRows) {
    const FieldSpec text{.kind = FieldKind::Text};
    const FieldSpec secret{.kind = FieldKind::Secret};
    EXPECT_EQ(fieldValueText(text, QStringLiteral("7890")), QStringLiteral("7890"));
    EXPECT_EQ(fieldValueText(text, QString()), QString());
    EXPECT_EQ(fieldValueText(secret, QString()), QString());
    const QString masked = fieldValueText(secret, QStringLiteral("hunter2"));
    EXPECT_FALSE(masked.isEmpty());
    EXPECT_FALSE(masked.contains(QStringLiteral("hunter2")));
    EXPECT_EQ(fieldValueText(secret, QStringLiteral("a")), masked); // whatever the length
}

TEST_F(ConfigRows, ListRows) {
    const FieldSpec list{.kind = FieldKind::List};
    const FieldSpec map{.kind = FieldKind::Map};
    EXPECT_EQ(fieldValueText(list, QVariantList()), QStringLiteral("None"));
    EXPECT_EQ(fieldValueText(list, QStringList{QStringLiteral("a")}), QStringLiteral("1 item"));
    EXPECT_EQ(fieldValueText(list, QVariantList{1, 2, 3, 4, 5}), QStringLiteral("5 items"));
    EXPECT_EQ(fieldValueText(map, QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}}),
              QStringLiteral("2 items"));
}
