/*
 * Checks the cleaning of font family names on fixed lists, then the loading of them through a
 * reader that is swapped for a fake, and last against the real one.
 */
#include "veltrin/desktop/system_fonts.h"

#include "tests/support/async.h"
#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;

TEST(SystemFontsTest, NamesAreCleanedAndSortedWithoutRegardToCase) {
    // Trimming comes before the comparison: " Arial " and "arial" become one entry, spelled as the
    // first. Dotted and empty names go.
    EXPECT_EQ(sortFontFamilies({" Arial ", "arial", ".Hidden", "", "Calibri"}), (QStringList{"Arial", "Calibri"}));
    EXPECT_EQ(sortFontFamilies({"noto Sans", "DejaVu Sans", "Noto Sans", "  ", "cantarell", "Z"}),
              (QStringList{"cantarell", "DejaVu Sans", "noto Sans", "Z"}));
}

TEST(SystemFontsTest, AFailingReaderGivesAnEmptyListAndOneWarning) {
    // The reader is shared by the whole process, so it is put back at the end for the test that
    // needs the real one.
    const SystemFontFamiliesReader saved = systemFontFamiliesReader();
    systemFontFamiliesReader() = []() -> QCoro::Task<QStringList> {
        throw std::runtime_error("fontconfig: no configuration could be loaded");
        // Not reached, but it makes the lambda a coroutine: the exception then arrives through the
        // awaited task instead of at the call.
        co_return QStringList();
    };
    test::LogCapture logs;
    EXPECT_TRUE(await(loadSystemFontFamilies()).isEmpty());
    EXPECT_EQ(logs.count(QStringLiteral("loadSystemFontFamilies: ")), 1);
    systemFontFamiliesReader() = []() -> QCoro::Task<QStringList> { co_return QStringList{" b", "A", "a"}; };
    EXPECT_EQ(await(loadSystemFontFamilies()), (QStringList{"A", "b"}));
    systemFontFamiliesReader() = saved;
}

TEST(SystemFontsTest, FontconfigListsTheInstalledFamilies) {
    const QStringList families = await(loadSystemFontFamilies());
    // Debian's Qt pulls in fontconfig with at least one font (DejaVu).
    ASSERT_FALSE(families.isEmpty());
    // Cleaning a list that is already clean must change nothing.
    EXPECT_EQ(families, sortFontFamilies(families));
}

} // namespace
} // namespace veltrin
