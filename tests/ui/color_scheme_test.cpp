// The colour model against the reference table (tests/ui/fixtures, made by
// generate-color-schemes.mjs from the reference implementation), and the
// application's own colour rules.
#include "veltrin/common/json.h"
#include "veltrin/ui/color_scheme.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::color;

namespace {

const Json &colorFixture() {
    static const Json table = [] {
        QFile file(QStringLiteral(ORBELITH_UI_FIXTURES "/color-schemes.json"));
        if (!file.open(QIODevice::ReadOnly)) {
            throw std::runtime_error("color-schemes.json missing");
        }
        return Json::parse(file.readAll().toStdString());
    }();
    return table;
}

Argb argbOfHex(const std::string &text) { return Argb(std::stoul(text, nullptr, 16)); }

QString hex8(Argb argb) { return QStringLiteral("%1").arg(argb, 8, 16, QLatin1Char('0')).toUpper(); }

std::optional<Variant> variantNamed(const std::string &name) {
    if (name == "content")
        return Variant::content;
    if (name == "tonalSpot")
        return Variant::tonalSpot;
    if (name == "monochrome")
        return Variant::monochrome;
    return std::nullopt;
}

// Compares every role of one table entry; returns the number compared.
int expectRoles(const Json &entry, const std::function<std::optional<Argb>(Role)> &actual, const QString &label) {
    int compared = 0;
    for (auto it = entry["roles"].begin(); it != entry["roles"].end(); ++it) {
        const auto role = roleFromName(QString::fromStdString(it.key()));
        EXPECT_TRUE(role.has_value()) << it.key();
        if (!role)
            continue;
        const auto got = actual(*role);
        EXPECT_TRUE(got.has_value()) << label.toStdString() << " " << it.key() << " unset";
        if (got) {
            EXPECT_EQ(hex8(*got), QString::fromStdString(it.value().get<std::string>()))
                << label.toStdString() << " " << it.key();
        }
        ++compared;
    }
    return compared;
}

} // namespace

TEST(ColorModel, DynamicSchemesEqualTheReferenceTable) {
    int schemes = 0;
    for (const auto &entry : colorFixture()["schemes"]) {
        if (entry["kind"] != "dynamic")
            continue;
        const Argb seed = argbOfHex(entry["seed"].get<std::string>());
        const auto variant = variantNamed(entry["variant"].get<std::string>());
        ASSERT_TRUE(variant.has_value());
        const bool dark = entry["dark"].get<bool>();
        const DynamicScheme scheme(Hct(seed), *variant, dark);
        const QString label = QStringLiteral("%1 %2 %3")
                                  .arg(hex8(seed), QString::fromStdString(entry["variant"].get<std::string>()),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light"));
        EXPECT_EQ(expectRoles(
                      entry, [&](Role r) { return std::optional<Argb>(scheme.argb(r)); }, label),
                  kRoleCount);
        ++schemes;
    }
    EXPECT_GE(schemes, 3 * 2 * 10);
}

TEST(ColorModel, SeededSchemesEqualTheReferenceTableForEveryStyle) {
    int schemes = 0;
    for (const auto &entry : colorFixture()["schemes"]) {
        if (entry["kind"] != "seeded")
            continue;
        const Argb seed = argbOfHex(entry["seed"].get<std::string>());
        const auto style = enumFromName<ColorStyle>(QString::fromStdString(entry["style"].get<std::string>()));
        ASSERT_TRUE(style.has_value());
        const bool dark = entry["dark"].get<bool>();
        const ColorScheme scheme = seededColorScheme(seed, dark, *style);
        const QString label = QStringLiteral("%1 %2 %3")
                                  .arg(hex8(seed), QString::fromStdString(entry["style"].get<std::string>()),
                                       dark ? QStringLiteral("dark") : QStringLiteral("light"));
        // 46 roles: background, onBackground and surfaceVariant stay unset.
        EXPECT_EQ(expectRoles(
                      entry, [&](Role r) { return scheme.raw(r); }, label),
                  kRoleCount - 3);
        EXPECT_FALSE(scheme.has(Role::background));
        EXPECT_FALSE(scheme.has(Role::surfaceVariant));
        ++schemes;
    }
    EXPECT_GE(schemes, 4 * 2 * 10);
}
