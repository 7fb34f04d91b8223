/*
 * Tests the platform side of updating on Linux: restarting the program once its old process has
 * ended, telling a packaged copy from an unpacked one, and checking a downloaded file against
 * remembered checksums. The tests run real processes and ask the real package database, so they
 * need a shell, sleep and an installed dpkg.
 */
#include "update_fixture.h"

#include "veltrin/update/platform.h"

#include <QFile>
#include <QProcess>

namespace veltrin::test {
namespace {

using UpdatePlatformTest = TempHomeTest;

TEST_F(UpdatePlatformTest, RelaunchStartsTheSameProgramWithTheSameArgumentsOnceTheOldProcessEnded) {
    const QString log = root() + "/relaunched";
    // The script writes one line per argument. None of the arguments contains a newline, so
    // counting lines below tells when the output is complete, not merely begun.
    const QString program = writeFile("program.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + log.toUtf8() + "'\n");
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QProcess old;
    old.start("sleep", {"0.4"});
    ASSERT_TRUE(old.waitForStarted());
    // Spaces, both kinds of quotes, a variable and a semicolon would all be changed or split if
    // the arguments passed through a shell unquoted.
    const QStringList arguments{"--flag", "two words", "it's \"quoted\"", "$HOME;rm -rf x"};
    relaunchAfterExit(old.processId(), program, arguments);

    // Nothing starts while the old process runs ...
    spinUntil([] { return false; }, std::chrono::milliseconds(150));
    EXPECT_FALSE(QFile::exists(log));
    // ... and the program starts, once, with the arguments unchanged, after it ended.
    ASSERT_TRUE(old.waitForFinished());
    ASSERT_TRUE(spinUntil([&] { return readFile(log).count('\n') == arguments.size(); }));
    EXPECT_EQ(QString::fromUtf8(readFile(log)), arguments.join('\n') + '\n');

    EXPECT_THROW(relaunchAfterExit(old.processId(), root() + "/missing", {}), std::runtime_error);
}

TEST_F(UpdatePlatformTest, InstallKindFollowsWhereAndHowTheCopyWasInstalled) {
    // Ownership is passed in as a predicate, so the path rules can be tested without a package
    // query. The path under /home stays an archive even when the predicate says it is owned.
    auto owned = [](const QString &) { return true; };
    auto notOwned = [](const QString &) { return false; };
    EXPECT_EQ(linuxInstallKindOf("/usr/bin/orbelith", owned), UpdateInstallKind::deb);
    EXPECT_EQ(linuxInstallKindOf("/usr/local/bin/orbelith", notOwned), UpdateInstallKind::archive);
    EXPECT_EQ(linuxInstallKindOf("/home/u/Orbelith/orbelith", owned), UpdateInstallKind::archive);
    // dpkg itself belongs to a package; a file of this test does not.
    EXPECT_TRUE(ownedByDebianPackage("/usr/bin/dpkg"));
    EXPECT_FALSE(ownedByDebianPackage(root()));
    // dpkg's own file search takes glob patterns, and this one would match /usr/bin/dpkg; the path
    // has to be taken literally.
    EXPECT_FALSE(ownedByDebianPackage("/usr/bin/dpk*"));

    const std::shared_ptr<UpdatePlatform> resolved = await(resolveUpdatePlatform(nullptr));
    EXPECT_EQ(resolved->target().kind, UpdateInstallKind::archive); // the test binary lies in the build tree
    EXPECT_EQ(resolved->target().architectures, QStringList{*desktopArch()});
}

TEST_F(UpdatePlatformTest, ManualPlatformOffersNothingAndUnvouchedFilesHaveNoIdentity) {
    ManualUpdatePlatform manual(UpdateTarget{UpdateInstallKind::unsupported, {}});
    EXPECT_FALSE(manual.target().downloads());
    try {
        await(manual.verify("/x"));
        ADD_FAILURE() << "verified";
    } catch (const UnsupportedOperationError &error) {
        EXPECT_STREQ(error.what(), "manual update");
    }

    ManifestTrust trust;
    const QString file = writeFile("package.deb", "bytes");
    // An empty optional never equals an exception, so this also fails if the file is accepted
    // while trust is still empty.
    EXPECT_EQ(failureOf<UpdateException>(verifyLinuxUpdate(file, &trust)),
              UpdateException(UpdateErrorKind::identityMismatch, "unsigned"));
    trust.remember({sha256Of("bytes").toUpper()});
    EXPECT_NO_THROW(await(verifyLinuxUpdate(file, &trust)));
}

} // namespace
} // namespace veltrin::test
