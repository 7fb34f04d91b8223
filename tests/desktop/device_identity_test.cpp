/*
 * Tests the headers that describe the device: a hashed machine id, the system's name and version,
 * and the hardware model. The fixture places the files they are read from below a temporary root,
 * so results do not depend on the machine running the tests. A source that is missing or unusable
 * costs only its own header. DeviceIdentity reads once and gives later callers the same result.
 */
#include "tests/support/async.h"
#include "tests/support/temp_home.h"

#include "veltrin/desktop/device_identity.h"

namespace veltrin::test {
namespace {

class DeviceIdentityTest : public TempHomeTest {
protected:
    DeviceIdentitySources sources() const {
        DeviceIdentitySources s;
        // Paths are listed in order of preference; the second is used when the first gives no
        // usable id.
        s.machineIdPaths = {root() + "/etc/machine-id", root() + "/dbus/machine-id"};
        s.osReleasePaths = {root() + "/etc/os-release", root() + "/usr/os-release"};
        s.productNamePath = root() + "/dmi/product_name";
        return s;
    }
    static QString headerOf(const DeviceHeaders &headers, const QString &name) {
        for (const auto &[key, value] : headers)
            if (key == name)
                return value;
        // A marker instead of an empty string, so a header that is left out differs from one with
        // an empty value.
        return "<absent>";
    }
};

TEST(DeviceIdentityHash, CompactHwid) {
    // The first 16 hex digits of the SHA-256 of "abc", in upper case.
    EXPECT_EQ(compactHwid("abc"), "BA7816BF8F01CFEA");
    EXPECT_EQ(compactHwid("").size(), 16);
}

TEST_F(DeviceIdentityTest, AllFourHeadersInOrder) {
    // The line feed is not part of the id: the expected hash below is taken from the 32 digits
    // alone.
    writeFile("etc/machine-id", "0123456789abcdef0123456789abcdef\n");
    writeFile("etc/os-release", "# comment\nNAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nID=debian\n");
    writeFile("dmi/product_name", "ThinkPad X1 Carbon\n");
    const DeviceHeaders headers = readDeviceHeaders(sources());
    EXPECT_EQ(headers, (DeviceHeaders{
                           {"x-hwid", compactHwid("0123456789abcdef0123456789abcdef")},
                           {"x-device-os", "Linux"},
                           {"x-ver-os", "Debian GNU/Linux 12"},
                           {"x-device-model", "ThinkPad X1 Carbon"},
                       }));
}

TEST_F(DeviceIdentityTest, MissingOrBadSourcesRemoveOnlyTheirHeader) {
    // No /etc/machine-id: the D-Bus copy; no VERSION_ID: no x-ver-os; no DMI.
    writeFile("dbus/machine-id", "ffffffffffffffffffffffffffffffff");
    // A name without VERSION_ID is not enough, so the whole version header is left out.
    writeFile("usr/os-release", "NAME=Arch\nBUILD_ID=rolling\n");
    DeviceHeaders headers = readDeviceHeaders(sources());
    EXPECT_EQ(headerOf(headers, "x-hwid"), compactHwid("ffffffffffffffffffffffffffffffff"));
    EXPECT_EQ(headerOf(headers, "x-ver-os"), "<absent>");
    EXPECT_EQ(headerOf(headers, "x-device-os"), "Linux");
    EXPECT_EQ(headerOf(headers, "x-device-model"), "<absent>");

    // Not a machine id, an oversized file, a product name that would break
    // the header line.
    writeFile("etc/machine-id", "not-an-id");
    // The letter a is a valid hex digit, so it is the length and not the characters that rules
    // this file out. With both sources unusable the header disappears.
    writeFile("dbus/machine-id", QByteArray(40000, 'a'));
    writeFile("etc/os-release", "VERSION_ID=12\r\nNAME='Some\\ OS'\n");
    writeFile("dmi/product_name", "Model\r\nx-injected: yes");
    headers = readDeviceHeaders(sources());
    EXPECT_EQ(headerOf(headers, "x-hwid"), "<absent>");
    EXPECT_EQ(headerOf(headers, "x-ver-os"), "Some\\ OS 12");
    // The line break becomes one space, so the value stays on a single header line.
    EXPECT_EQ(headerOf(headers, "x-device-model"), "Model x-injected: yes");
}

TEST_F(DeviceIdentityTest, ComputedOnceAndShared) {
    writeFile("etc/machine-id", "0123456789abcdef0123456789abcdef");
    DeviceIdentity identity(sources());
    const DeviceHeaders first = await(identity.headers());
    // The file changes between the two calls; equal results show that it was not read again.
    writeFile("etc/machine-id", "ffffffffffffffffffffffffffffffff");
    EXPECT_EQ(await(identity.headers()), first);
}

TEST(OsRelease, Parsing) {
    // Backslash escapes are resolved inside double quotes. The unclosed quote drops only E, and
    // parsing goes on to G, whose empty value still counts as present.
    const QHash<QString, QString> v =
        parseOsRelease("A=plain\nB=\"with \\\"quote\\\" and \\$\"\nC='single'\n D = x\nE=\"unclosed\n#F=1\nG=\n");
    EXPECT_EQ(v.value("A"), "plain");
    EXPECT_EQ(v.value("B"), "with \"quote\" and $");
    EXPECT_EQ(v.value("C"), "single");
    EXPECT_FALSE(v.contains("E"));
    EXPECT_FALSE(v.contains("#F"));
    EXPECT_TRUE(v.contains("G"));
}

} // namespace
} // namespace veltrin::test
