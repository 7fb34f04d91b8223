/*
 * Tests starting the program at login through an autostart entry, and the quoting rules for such
 * entries. The fixture points the entry at a temporary directory, so the user's own autostart
 * directory is not touched. Switching on writes the file, switching off deletes it, and isEnable
 * follows whether it is there.
 */
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include "veltrin/desktop/auto_launch.h"
#include "veltrin/desktop/desktop_entry.h"

#include <QFile>

namespace veltrin::test {
namespace {

class AutoLaunchTest : public TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        launch.autostartDir = root() + "/config/autostart";
        // The space in the path forces the Exec value into quotes, which the expected file checks.
        launch.executablePath = "/opt/Orbelith App/orbelith";
    }
    AutoLaunch launch;
};

TEST_F(AutoLaunchTest, EnableWritesTheAutostartEntryAndDisableRemovesIt) {
    EXPECT_FALSE(await(launch.isEnable()));
    await(launch.updateStatus(true));
    EXPECT_EQ(launch.entryPath(), root() + "/config/autostart/orbelith.desktop");
    EXPECT_EQ(readFile(launch.entryPath()), "[Desktop Entry]\n"
                                            "Type=Application\n"
                                            "Name=Orbelith\n"
                                            "Exec=\"/opt/Orbelith App/orbelith\"\n"
                                            "Icon=orbelith\n"
                                            "Terminal=false\n"
                                            "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(await(launch.isEnable()));

    // Present and wanted: nothing is written (the old path stays).
    launch.executablePath = "/usr/bin/orbelith";
    await(launch.updateStatus(true));
    EXPECT_TRUE(readFile(launch.entryPath()).contains("/opt/Orbelith App/orbelith"));

    // Off and on again is how a changed executable gets into the entry, since updateStatus(true)
    // leaves an existing one alone.
    await(launch.updateStatus(false));
    EXPECT_FALSE(QFile::exists(launch.entryPath()));
    // Switched on again: the current executable.
    await(launch.updateStatus(true));
    EXPECT_TRUE(readFile(launch.entryPath()).contains("Exec=/usr/bin/orbelith\n"));
}

// In the escaping case a quote gains one backslash inside the quotes and a second for the string
// value, while a single backslash grows to two and then four.
TEST(DesktopEntry, ExecArgumentsAndStems) {
    EXPECT_EQ(desktopExecArgument("/usr/bin/orbelith"), "/usr/bin/orbelith");
    EXPECT_EQ(desktopExecArgument("/a b/o"), "\"/a b/o\"");
    // Inside quotes '"', '`', '$' and '\' are escaped, then every backslash
    // once more for the string value, and '%' doubled.
    EXPECT_EQ(desktopExecArgument("/x\"$`\\%/o"), "\"/x\\\\\"\\\\$\\\\`\\\\\\\\%%/o\"");
    // A line break would end the Exec value and start a key of its own, so the path is refused
    // rather than escaped.
    EXPECT_THROW(desktopExecArgument("/a\nExec=evil"), DesktopEntryException);
    EXPECT_EQ(desktopEntryStem("Orbelith"), "orbelith");
    // Lower case with a hyphen for the space; the same stem names the entry file, as in
    // orbelith.desktop above.
    EXPECT_EQ(desktopEntryStem("Orbelith Pre"), "orbelith-pre");
}

} // namespace
} // namespace veltrin::test
