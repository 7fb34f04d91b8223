/*
 * Checks how a JSON release record turns into one file to download, a source for its SHA-256 and a
 * set of allowed hosts, or into an UpdateException. The helpers build records in the shape of a
 * GitHub release, and the tables pair a broken record with the refusal it must cause.
 * selectUpdateAsset reads such a release and points to a checksum file, while manifestUpdateAsset
 * reads a record that carries the digest itself. The last tests cover the parsing of checksum
 * files and the address of the release page.
 */
#include "update_fixture.h"

#include "veltrin/update/asset.h"

namespace veltrin::test {
namespace {

// Lower case matters: the manifest test supplies the same digest as 64 capital letters, so
// comparing with this value also checks that the digest is lowercased.
const QString kSha = QString(64, QLatin1Char('c'));
// The order is a preference: amd64 is taken when the release has it, and arm64 serves only when it
// does not.
const UpdateTarget kDebAmd64{UpdateInstallKind::deb, {"amd64", "arm64"}};
const char kDeb[] = "Orbelith-linux-amd64.deb";
const char kBase[] = "https://github.com/orbelith/orbelith/releases/download/v1.4.0/";

// Keys in extra are written last and replace the defaults, so passing prerelease true overrides
// the false set here.
Json releaseWith(Json assets, Json extra = Json::object()) {
    Json release{{"tag_name", "v1.4.0"}, {"prerelease", false}, {"assets", std::move(assets)}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        release[it.key()] = it.value();
    return release;
}

// A null size leaves the key out altogether, which stands for a release that does not state how
// long the file is.
Json assetEntry(const QString &name, const QString &url, Json size = nullptr) {
    Json entry{{"name", name.toStdString()}, {"browser_download_url", url.toStdString()}};
    if (!size.is_null())
        entry["size"] = size;
    return entry;
}

// Only the package's address and size vary. The checksum entry stays valid, so a refusal in the
// table comes from the package entry and not from a missing checksum.
Json debAndChecksum(const QString &debUrl = QString(kBase) + kDeb, Json size = 1000) {
    return Json::array(
        {assetEntry(kDeb, debUrl, size), assetEntry(QString(kDeb) + ".sha256", QString(kBase) + kDeb + ".sha256")});
}

// Returns the refusal as a value that a table row can compare. If choose() throws nothing, the
// test is marked as failed and a permission error comes back, a kind that no row here expects, so
// the comparison fails too.
UpdateException refusal(const std::function<void()> &choose) {
    try {
        choose();
    } catch (const UpdateException &error) {
        return error;
    }
    ADD_FAILURE() << "accepted";
    return UpdateException(UpdateErrorKind::permission, "accepted");
}

TEST(UpdateAsset, TargetsNameTheirFilesAndTheLinuxKindFollowsTheInstallation) {
    EXPECT_EQ(kDebAmd64.assetName("amd64"), "Orbelith-linux-amd64.deb");
    EXPECT_EQ((UpdateTarget{UpdateInstallKind::archive, {"arm64"}}.assetName("arm64")), "Orbelith-linux-arm64.tar.gz");
    EXPECT_EQ((UpdateTarget{UpdateInstallKind::windows, {}}.assetName("amd64")), "Orbelith-windows-amd64-setup.exe");
    EXPECT_TRUE(kDebAmd64.downloads());
    // There is nothing to download for an unsupported installation, even with an architecture, nor
    // for a supported kind whose architecture list is empty.
    EXPECT_FALSE((UpdateTarget{UpdateInstallKind::unsupported, {"amd64"}}.downloads()));
    EXPECT_FALSE((UpdateTarget{UpdateInstallKind::deb, {}}.downloads()));
}

TEST(UpdateAsset, ReleaseRoadChoosesTheFileItsChecksumAndTheirAddresses) {
    const UpdateAsset asset = selectUpdateAsset(releaseWith(debAndChecksum()), kDebAmd64, false);
    EXPECT_EQ(asset.name, kDeb);
    EXPECT_EQ(asset.url, QUrl(QString(kBase) + kDeb));
    EXPECT_EQ(asset.checksumUrl, QUrl(QString(kBase) + kDeb + ".sha256"));
    EXPECT_EQ(asset.size, 1000);
    EXPECT_EQ(asset.hosts, defaultUpdateHosts());
    // A release listing gives no digest, so it has to be fetched from checksumUrl later.
    EXPECT_FALSE(asset.sha256);

    // Without an asset list the addresses come from the tag.
    const UpdateAsset fromTag = selectUpdateAsset(Json{{"tag_name", "v1.4.0"}}, kDebAmd64, false);
    // The address is put together from the tag and the first architecture's file name. The size
    // stays empty because nothing in the record states it.
    EXPECT_EQ(fromTag.url, QUrl(QString(kBase) + kDeb));
    EXPECT_EQ(fromTag.checksumUrl, QUrl(QString(kBase) + kDeb + ".sha256"));
    EXPECT_FALSE(fromTag.size);

    // The second architecture serves when the first has no file.
    const Json armOnly = Json::array(
        {assetEntry("Orbelith-linux-arm64.deb", QString(kBase) + "Orbelith-linux-arm64.deb"),
         assetEntry("Orbelith-linux-arm64.deb.sha256", QString(kBase) + "Orbelith-linux-arm64.deb.sha256")});
    EXPECT_EQ(selectUpdateAsset(releaseWith(armOnly), kDebAmd64, false).name, "Orbelith-linux-arm64.deb");
    // 536870912 bytes are exactly 512 MiB, and the limit includes that value: the table below
    // refuses 536870913 as tooLarge.
    EXPECT_EQ(selectUpdateAsset(releaseWith(debAndChecksum(QString(kBase) + kDeb, 536870912)), kDebAmd64, false).size,
              536870912);

    struct Case {
        Json release;
        UpdateException expected;
    };
    const QList<Case> cases = {
        {releaseWith(debAndChecksum(), Json{{"prerelease", true}}),
         UpdateException(UpdateErrorKind::noAsset, "channel")},
        {releaseWith(debAndChecksum(), Json{{"tag_name", "v1.4.0-beta.1"}}),
         UpdateException(UpdateErrorKind::noAsset, "channel")},
        {releaseWith(Json::array({assetEntry("other.deb", QString(kBase) + "other.deb")})),
         UpdateException(UpdateErrorKind::noAsset)},
        {releaseWith(Json::array({assetEntry(kDeb, QString(kBase) + kDeb)})),
         UpdateException(UpdateErrorKind::noChecksum, kDeb)},
        {releaseWith(debAndChecksum(QString(kBase) + kDeb, 536870913)),
         UpdateException(UpdateErrorKind::tooLarge, kDeb)},
        {releaseWith(debAndChecksum(QString("http://github.com/x/") + kDeb)),
         UpdateException(UpdateErrorKind::untrustedHost, QString("http://github.com/x/") + kDeb)},
        {releaseWith(debAndChecksum(QString("https://github.com:8443/x/") + kDeb)),
         UpdateException(UpdateErrorKind::untrustedHost, QString("https://github.com:8443/x/") + kDeb)},
        {releaseWith(debAndChecksum(QString("https://u:p@github.com/x/") + kDeb)),
         UpdateException(UpdateErrorKind::untrustedHost, QString("https://github.com/x/") + kDeb)},
        {releaseWith(debAndChecksum(QString("https://evil.example/x/") + kDeb)),
         UpdateException(UpdateErrorKind::untrustedHost, QString("https://evil.example/x/") + kDeb)},
        {releaseWith(debAndChecksum("https://github.com/x/other.deb")),
         UpdateException(UpdateErrorKind::untrustedHost, "https://github.com/x/other.deb")},
    };
    // The second call serves only the message; gtest evaluates streamed values just when the
    // comparison fails.
    for (const Case &c : cases)
        EXPECT_EQ(refusal([&] { selectUpdateAsset(c.release, kDebAmd64, false); }), c.expected)
            << c.release.dump() << " -> " << refusal([&] { selectUpdateAsset(c.release, kDebAmd64, false); }).what();
    // Writing out 443, the default port of HTTPS, changes nothing, and neither does the case of
    // the host.
    EXPECT_TRUE(isAllowedUpdateUri(QUrl("https://github.com:443/x")));
    EXPECT_TRUE(isAllowedUpdateUri(QUrl("https://GitHub.com/x")));
}

TEST(UpdateAsset, ManifestRoadTakesAnyHttpsHostIntoTheHostSet) {
    const Json release{{"tag_name", "v1.4.0"},
                       {"assets", Json::array({Json{{"name", kDeb},
                                                    {"url", "https://Downloads.Example/files/x.deb"},
                                                    {"sha256", QString(64, 'C').toStdString()}}})}};
    const UpdateAsset asset = manifestUpdateAsset(release, kDebAmd64);
    EXPECT_EQ(asset.sha256, kSha);
    EXPECT_FALSE(asset.checksumUrl);
    // The manifest's host joins the set in lower case although the address spells it with
    // capitals, and the default hosts stay in the set.
    EXPECT_TRUE(asset.hosts.contains("downloads.example"));
    EXPECT_TRUE(asset.hosts.contains("github.com"));

    // Works on a copy, so each refusal below differs from the accepted record in a single field.
    auto changed = [&](const char *key, const Json &value) {
        Json copy = release;
        copy["assets"][0][key] = value;
        return copy;
    };
    EXPECT_EQ(refusal([&] { manifestUpdateAsset(changed("url", "http://downloads.example/x.deb"), kDebAmd64); }),
              UpdateException(UpdateErrorKind::untrustedHost, "http://downloads.example/x.deb"));
    // A malformed digest counts as no checksum at all, not as a mismatch found after the download.
    EXPECT_EQ(refusal([&] { manifestUpdateAsset(changed("sha256", "abc"), kDebAmd64); }),
              UpdateException(UpdateErrorKind::noChecksum, kDeb));
    EXPECT_EQ(refusal([&] { manifestUpdateAsset(changed("name", "other.deb"), kDebAmd64); }),
              UpdateException(UpdateErrorKind::noAsset));
}

TEST(UpdateAsset, ChecksumFilesInCoreutilsAndBsdForms) {
    const QString a(64, 'a'), b(64, 'B'), c(64, 'c');
    struct Case {
        QString text;
        std::optional<QString> expected;
    };
    // Directories before the name, the binary marker * and a byte order mark are ignored, and
    // digests come back in lower case. A bare digest is accepted without a name, and the first one
    // wins, so a is taken before c. A digest that names another file is skipped: after the line
    // for other.deb the bare c is used, and with no bare line left the result is empty. 63 digits
    // are not a digest.
    const QList<Case> cases = {
        {a + "  *dist/sub/" + kDeb + "\n", a},
        {"\xEF\xBB\xBF" + b + " " + kDeb, b.toLower()},
        {QString("SHA256 (C:\\build\\") + kDeb + ") = " + b, b.toLower()},
        {a + "\r\n" + c + "\r\n", a},
        {b + "  other.deb\n" + c + "\n", c},
        {b + "  other.deb\nSHA256 (x.deb) = " + a, std::nullopt},
        {"garbage\n" + a.left(63), std::nullopt},
        {c + "  other.deb\n" + a + "  " + kDeb, a},
    };
    for (const Case &item : cases)
        EXPECT_EQ(parseChecksum(item.text, kDeb), item.expected) << item.text.toStdString();
}

// The record's own link is used only when it points to github.com. Otherwise the page is built
// from a version tag, and a tag such as nightly leads to the list of releases. A host that may
// serve downloads, like objects.githubusercontent.com, still cannot supply the page.
TEST(UpdateAsset, ReleasePageComesFromTheCodeHostOnly) {
    EXPECT_EQ(releasePageOf(Json{{"html_url", "https://github.com/orbelith/orbelith/releases/tag/v1.4.0"}}),
              "https://github.com/orbelith/orbelith/releases/tag/v1.4.0");
    EXPECT_EQ(releasePageOf(Json{{"html_url", "https://evil.example/x"}, {"tag_name", "v1.4.0"}}),
              "https://github.com/orbelith/orbelith/releases/tag/v1.4.0");
    EXPECT_EQ(releasePageOf(Json{{"html_url", "https://objects.githubusercontent.com/x"}, {"tag_name", "nightly"}}),
              "https://github.com/orbelith/orbelith/releases");
}

} // namespace
} // namespace veltrin::test
