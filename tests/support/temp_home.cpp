/*
 * Points the process-wide application paths at the fixture's own temporary directory for one test,
 * then withdraws them.
 */
#include "tests/support/temp_home.h"

#include "veltrin/common/app_path.h"
#include "veltrin/common/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace veltrin::test {

void TempHomeTest::SetUp() {
    ASSERT_TRUE(root_.isValid());
    home_ = root_.path() + QStringLiteral("/home");
    installAppPathBelowForTesting(root_.path());
    fileLogger().resetForTesting();
}

void TempHomeTest::TearDown() {
    // Runs while the paths still lead to the temporary directory, which is deleted only with the
    // fixture.
    fileLogger().resetForTesting();
    installAppPathForTesting(nullptr);
}

QString TempHomeTest::writeFile(const QString &name, const QByteArray &bytes) const {
    const QString path = root_.path() + u'/' + name;
    // QFile creates no directories, so a name such as "a/b.txt" needs root/a made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    file.write(bytes);
    return path;
}

QByteArray TempHomeTest::readFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

} // namespace veltrin::test
