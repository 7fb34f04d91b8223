#pragma once

// Runs this test program again as a child process whose environment names its
// locale through LANG alone, as a desktop session does, and runs one test
// there: the child reads the platform locale exactly as the application's
// start-up does.
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

namespace veltrin::test {

// Set in the child only: the LANG value its parent gave it.
inline constexpr char kChildLangVariable[] = "ORBELITH_L10N_CHILD_LANG";

inline QString childLang() { return qEnvironmentVariable(kChildLangVariable); }

struct ChildRun {
    int exitCode = -1;
    QString output;
};

// Runs the test named `test` ("Suite.Name") in a child with LANG=`lang` and
// every other locale variable removed.
inline ChildRun runTestWithLang(const QString &test, const QString &lang) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_CTYPE"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), lang);
    env.insert(QString::fromLatin1(kChildLangVariable), lang);
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + test});
    if (!child.waitForFinished(60000)) {
        child.kill();
        child.waitForFinished();
        return {-1, QStringLiteral("the child did not finish")};
    }
    const int code = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    return {code, QString::fromUtf8(child.readAll())};
}

} // namespace veltrin::test
