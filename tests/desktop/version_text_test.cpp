/*
 * Checks how version strings are ordered and split, and how bullet lines are pulled out of release
 * notes. Comparison is driven by a table whose rows run in both argument orders, while malformed
 * versions must throw instead of comparing. The notes checks first narrow a body to its marked
 * section, then collect the bullets.
 */
#include "veltrin/desktop/version_text.h"

#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

TEST(VersionText, Comparisons) {
    const struct {
        const char *a, *b;
        int order; // sign of compareVersions(a, b)
    } cases[] = {
        {"1.2", "1.2.0", 0},
        {"1.2.3.9", "1.2.3", 0},
        {"1.2.3", "1.2.3-beta", 1},
        {"1.2.3-beta.10", "1.2.3-beta.2", 1},
        {"1.2.3-beta", "1.2.3-beta.1", -1},
        {"1.2.3-alpha", "1.2.3-beta", -1},
        {"1.2.3+5", "1.2.3+4", 1},
        {"1.2.3", "1.2.3+0", 0},
        {"0.5.12", "0.5.9", 1},
        {"1.10.0", "1.9.9", 1},
        {"2", "1.99.99", 1},
        {"1.2.3-rc.1+45", "1.2.3-rc.1+44", 1},
        {"1.2.3-rc.1", "1.2.3-beta.9", 1},
        {"1.2.3-beta.x", "1.2.3-beta.2", 1}, // a text identifier against a number compares as text
        // Numbers of any length compare by value, never by a difference;
        // "-1" is a text identifier.
        {"1.2.3-9223372036854775807", "1.2.3--1", 1},
        {"1.2.3-100000000000000000000", "1.2.3-99999999999999999999", 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        const int order = compareVersions(QString::fromLatin1(c.a), QString::fromLatin1(c.b));
        // Reduces the result to -1, 0 or 1, so the test relies on its sign and not its size.
        EXPECT_EQ((order > 0) - (order < 0), c.order);
        const int reverse = compareVersions(QString::fromLatin1(c.b), QString::fromLatin1(c.a));
        EXPECT_EQ((reverse > 0) - (reverse < 0), -c.order);
    }
}

TEST(VersionText, PiecesThatAreNotNumbersAreFormatErrors) {
    for (const char *bad : {"v1.2.3", "1..2", "1.2.x", "1.2.3+abc", "", "1.2.3+", " 1.2"}) {
        SCOPED_TRACE(bad);
        // The second argument is well formed, so the exception must come from the bad one.
        EXPECT_THROW(compareVersions(QString::fromLatin1(bad), "1.2.3"), VersionFormatException);
    }
}

TEST(VersionText, Parts) {
    const VersionParts p = versionParts("1.2.3-rc.1+45");
    EXPECT_EQ(p.core, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(p.prerelease, QString("rc.1"));
    EXPECT_EQ(p.build, 45);
    // Only the first dash ends the core; later ones belong to the prerelease.
    EXPECT_EQ(versionParts("1.2-a-b").prerelease, QString("a-b"));
    EXPECT_FALSE(versionParts("1.2").prerelease.has_value());
}

TEST(ReleaseNotes, ScopeAndBullets) {
    const QString begin = "<!-- veltrin:changelog:begin -->";
    const QString end = "<!-- veltrin:changelog:end -->";
    EXPECT_EQ(begin.size(), 32);

    // Without an end marker the section runs to the end of the text.
    EXPECT_EQ(parseReleaseBody("- before\n" + begin + "\n- one\n- two\n"), (QStringList{"one", "two"}));
    EXPECT_EQ(parseReleaseBody("- before\n" + begin + "- in\n" + end + "\n- after"), QStringList{"in"});
    EXPECT_EQ(scopeReleaseNotes("no markers"), "no markers");
    // An end marker ahead of the begin marker is skipped, and the first one after it closes the
    // section.
    EXPECT_EQ(scopeReleaseNotes(end + begin + "x" + end + "y" + end), "x");
    EXPECT_EQ(parseReleaseBody(std::nullopt), QStringList{});

    // A dash and a blank; blanks, a dash and a tab; a dash without a blank;
    // a dash followed only by a blank.
    EXPECT_EQ(parseReleaseBody("- first\n  -\tsecond\n-third\n- \n"), (QStringList{"first", "second"}));
    EXPECT_EQ(parseReleaseBody("- windows line\r\n- next\r\n"), (QStringList{"windows line", "next"}));
}

} // namespace
} // namespace veltrin::test
