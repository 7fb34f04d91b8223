// The small start-up routines: the edition test on the executable's name,
// the start-up colours from the platform's answers, the disabled boot
// guard.
#include "veltrin/app/boot_guard.h"
#include "veltrin/app/bootstrap.h"

#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

// Calls the start-up helpers directly with fixed inputs and compares their results, with no
// fixture, container or event loop. The cases sit on the edges of each rule: names close to the
// preview's, a palette one tone short, and a boot guard given both a value and none.
TEST(BootRoutines, ThePreviewEditionIsExactlyOrbelithPre) {
    const struct {
        const char *path;
        bool pre;
    } cases[] = {
        {"/opt/orbelith/OrbelithPre", true},
        {"/opt/orbelith/OrbelithPre.AppImage", true},
        {"C:\\Program Files\\OrbelithPre.exe", true},
        {"/opt/orbelith/orbelithpre", false},
        {"/opt/orbelith/Orbelith", false},
        {"C:\\x\\OrbelithPreview.exe", false},
        {"/opt/OrbelithPre/orbelith", false},
    };
    // The directory and the extension do not count, but letter case does, and a longer name such
    // as OrbelithPreview does not match.
    for (const auto &c : cases)
        EXPECT_EQ(isPreExecutable(QString::fromLatin1(c.path)), c.pre) << c.path;
}

TEST(BootRoutines, StartupColoursNeedThirteenTonesForTheSeeds) {
    QList<quint32> tones;
    for (quint32 i = 0; i < 13; ++i)
        tones.append(0xFF000000u + i);
    const StartupColors full = startupColorsOf(0xFF112233u, tones);
    EXPECT_EQ(full.accentColor, 0xFF112233u);
    EXPECT_EQ(full.darkSeed, std::optional<quint32>(0xFF000008u));
    EXPECT_EQ(full.lightSeed, std::optional<quint32>(0xFF000004u));

    // Twelve tones still contain indexes 4 and 8, yet neither seed is set. The missing accent
    // falls back to a fixed colour.
    const StartupColors shortPalette = startupColorsOf(std::nullopt, tones.mid(0, 12));
    EXPECT_EQ(shortPalette.accentColor, 0xFF03A9F4u);
    EXPECT_FALSE(shortPalette.darkSeed);
    EXPECT_FALSE(shortPalette.lightSeed);
}

TEST(BootRoutines, TheBootGuardIsDisabledAndDecidesNothing) {
    EXPECT_FALSE(bootGuard().enabled());
    EXPECT_EQ(bootGuard().evaluate(42), BootDecision());
    EXPECT_EQ(bootGuard().evaluate(std::nullopt).recovery, BootRecovery::none);
}

} // namespace
} // namespace veltrin::test
