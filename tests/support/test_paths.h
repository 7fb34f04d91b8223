#pragma once

// Paths the build hands a suite (ORBELITH_BIN_DIR, a fixtures folder, a
// helper program) are given relative to the folder of the test executables
// (orbelith_test_path in cmake/OrbelithTargets.cmake): a compiled test then
// holds no path of its checkout, and a clone's build (CI's) finds the
// checkout's objects in the compiler cache. testPath resolves one against
// that folder, wherever the suite is started from.
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace veltrin::test {

inline QString testPath(const char *fromExecutableDir) {
    // The executable's own path, not the application object's: a path may be
    // needed before the object exists (a file-scope constant).
    static const QString executableDir =
        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
    return QDir::cleanPath(executableDir + QLatin1Char('/') + QString::fromUtf8(fromExecutableDir));
}

} // namespace veltrin::test
