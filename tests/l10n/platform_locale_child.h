#pragma once

// Runs this test program again as a child process whose environment names its
// locale through LANG alone, as a desktop session does, and runs one test
// there: the child reads the platform locale exactly as the application's
// start-up does.
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"
#include "veltrin/l10n/message_lookup.h"

#include <gtest/gtest.h>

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

// What a language's interface must come up as when LANG alone names it.
struct LangInterface {
    const char *test;      // the calling test, "Suite.Name", run again in the child
    const char *lang;      // the LANG value the child gets
    const char *preferred; // the platform's first preferred locale ...
    bool languageOnly;     // ... compared by its language code only
    const char *resolved;  // the interface locale and the default locale name
    const char *about;     // the interface's "about" text
};

// In the child: the platform's preferred locales come from LANG, and the
// interface loads from them as the application's start-up does. In the
// parent: runs the calling test again in a child with LANG set, which must
// pass.
inline void expectInterfaceFollowsLang(const LangInterface &c) {
    if (!childLang().isEmpty()) {
        const QList<l10n::AppLocale> preferred = l10n::platformPreferredLocales();
        ASSERT_FALSE(preferred.isEmpty());
        const l10n::AppLocale &first = preferred.first();
        EXPECT_EQ((c.languageOnly ? first.languageCode : first.toString()).toStdString(), c.preferred);
        const auto ui = l10n::loadInterfaceLocale(std::nullopt, preferred);
        EXPECT_EQ(ui.resolved.toString().toStdString(), c.resolved);
        ASSERT_NE(ui.localizations, nullptr);
        EXPECT_EQ(ui.localizations->about().toStdString(), c.about);
        EXPECT_EQ(l10n::defaultLocaleName().toStdString(), c.resolved);
        return;
    }
    const ChildRun run = runTestWithLang(QString::fromLatin1(c.test), QString::fromLatin1(c.lang));
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << run.output.toStdString();
}

} // namespace veltrin::test
