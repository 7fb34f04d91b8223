// A core-reported provider's file: trusted only inside the core's home (a
// link out, a relative climb or a foreign absolute path is refused and so
// binary), then judged from its first 512 bytes.
#include "veltrin/files/provider_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrin;

namespace {

void write(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(ProviderFile, OnlyFilesInsideTheHomeAreTrustedThenTheFirstBytesDecide) {
    QTemporaryDir root;
    const QString home = root.path() + QStringLiteral("/home");
    const QString away = root.path() + QStringLiteral("/away");
    const QByteArray text(600, 'a');
    QByteArray lateZero = text;
    lateZero[512] = '\0';
    QByteArray earlyZero = text;
    earlyZero[511] = '\0';
    write(home + QStringLiteral("/rules/set.mrs"), QByteArray("\x28\xB5\x2F\xFD\0\0", 6));
    write(home + QStringLiteral("/rules/three.bin"), QByteArray("\x28\xB5\x2F", 3));
    write(home + QStringLiteral("/proxies/late.yaml"), lateZero);
    write(home + QStringLiteral("/proxies/early.yaml"), earlyZero);
    write(away + QStringLiteral("/secret.yaml"), text);
    ASSERT_TRUE(QFile::link(away + QStringLiteral("/secret.yaml"), home + QStringLiteral("/out.yaml")));
    ASSERT_TRUE(QFile::link(away, home + QStringLiteral("/outdir")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/proxies/late.yaml"), home + QStringLiteral("/in.yaml")));

    struct Case {
        std::optional<QString> path;
        ProviderFileKind kind;
    };
    const Case cases[] = {
        {home + "/rules/set.mrs", ProviderFileKind::ruleSet},  // zero bytes after the magic
        {home + "/rules/three.bin", ProviderFileKind::text},   // too short for the magic
        {home + "/proxies/late.yaml", ProviderFileKind::text}, // a zero past byte 512
        {home + "/proxies/early.yaml", ProviderFileKind::binary},
        {"proxies/late.yaml", ProviderFileKind::text}, // relative to the home
        {home + "/new/missing.yaml", ProviderFileKind::text},
        {home + "/in.yaml", ProviderFileKind::text},    // a link that stays inside
        {home + "/out.yaml", ProviderFileKind::binary}, // a link out
        {home + "/outdir/secret.yaml", ProviderFileKind::binary},
        {home + "/outdir/new.yaml", ProviderFileKind::binary},
        {"../away/secret.yaml", ProviderFileKind::binary},
        {away + "/secret.yaml", ProviderFileKind::binary},
        {home + "/rules", ProviderFileKind::binary}, // a folder
        {home, ProviderFileKind::binary},
        {QString(), ProviderFileKind::binary},
        {std::nullopt, ProviderFileKind::binary},
    };
    for (const Case &c : cases)
        EXPECT_EQ(probeProviderFile(c.path, home), c.kind) << c.path.value_or("(none)").toStdString();
    EXPECT_EQ(providerFileInHome(home + QStringLiteral("/in.yaml"), home),
              QFileInfo(home + QStringLiteral("/proxies/late.yaml")).canonicalFilePath());
    EXPECT_EQ(providerFileInHome(home + QStringLiteral("/outdir/new.yaml"), home), std::nullopt);
}

TEST(ProviderFile, ContentIsStrictUtf8) {
    EXPECT_EQ(decodeProviderFile("payload:\n  - 'é'\n"), QStringLiteral("payload:\n  - 'é'\n"));
    EXPECT_EQ(decodeProviderFile(QByteArray("ok \xC3", 4)), std::nullopt); // cut short
    EXPECT_EQ(decodeProviderFile(QByteArray("\xFF\xFE", 2)), std::nullopt);
}

} // namespace
