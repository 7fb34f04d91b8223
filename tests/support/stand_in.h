#pragma once

// The pipe and the stand-in core as tests and benchmarks use them: a pipe
// name of its own for every server, and the stand-in core (built beside the
// tests) started on one.
#include "tests/support/test_paths.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

namespace veltrin::test {

// A pipe name in the application's form, new on every call.
inline QString freshPipeName() {
    return QStringLiteral("\\\\.\\pipe\\VeltrinCore_") + QUuid::createUuid().toString(QUuid::Id128);
}

// Starts the stand-in core on `pipe`; it behaves as the scenario file at
// `scenarioPath` says.
inline void startStandInCore(QProcess &process, const QString &pipe, const QString &scenarioPath) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VELTRIN_STAND_IN_SCENARIO"), scenarioPath);
    process.setProcessEnvironment(env);
    process.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/VeltrinCore"), {pipe});
}

} // namespace veltrin::test
