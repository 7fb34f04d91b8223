// What the Japanese, Korean, Russian and simplified Chinese catalogues share
// with English, checked for each of them that the program carries, and the
// application started under each interface language's LANG.
#include "catalogue_checks.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

namespace veltrin::test::further_catalogues {
namespace {

using l10n::CatalogueEntry;
using l10n::PluralCategory;

const char *const kFurtherLocales[] = {"ja", "ko", "ru", "zh_CN"};

QList<const l10n::MessageLookup *> carriedFurtherCatalogues() {
    QList<const l10n::MessageLookup *> out;
    for (const char *name : kFurtherLocales) {
        if (const l10n::MessageLookup *lookup = l10n::findExact(QString::fromLatin1(name)))
            out.append(lookup);
    }
    return out;
}

class FurtherCatalogueTest : public L10nTest {
protected:
    void SetUp() override {
        L10nTest::SetUp();
        catalogues_ = carriedFurtherCatalogues();
        if (catalogues_.isEmpty())
            GTEST_SKIP() << "no further catalogue is carried yet";
    }
    QList<const l10n::MessageLookup *> catalogues_;
};

// Every key of English in English's order, the same entries as functions
// with the same number of arguments, a count chosen only by a count key and
// only by its first argument.
TEST_F(FurtherCatalogueTest, SameKeysOrderAndFunctionsAsEnglish) {
    const l10n::MessageLookup &en = catalogue("en");
    for (const l10n::MessageLookup *c : catalogues_) {
        SCOPED_TRACE(c->localeName().toStdString());
        EXPECT_EQ(c, l10n::findExact(c->localeName())); // made once, shared
        ASSERT_EQ(c->size(), 1043);
        ASSERT_EQ(c->keys(), en.keys());
        int functions = 0;
        for (int i = 0; i < c->size(); ++i) {
            const CatalogueEntry &t = c->at(i);
            const CatalogueEntry &e = en.at(i);
            SCOPED_TRACE(e.key.toString().toStdString());
            ASSERT_EQ(t.argCount, e.argCount);
            if (!t.isFunction()) {
                static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+|plural)\\}"));
                EXPECT_FALSE(placeholder.match(t.text.toString()).hasMatch());
                continue;
            }
            ++functions;
            if (t.pluralArg >= 0) {
                EXPECT_EQ(t.pluralArg, e.pluralArg) << "a count chosen where English has none";
                EXPECT_TRUE(t.hasForm(PluralCategory::other));
                EXPECT_TRUE(t.text.contains(u"{plural}"));
            }
        }
        EXPECT_EQ(functions, 98);
    }
}

// A count function with a single pattern gives it for every count; the
// counts 1.0 and 1 choose alike.
TEST_F(FurtherCatalogueTest, SinglePatternCountFunctionsIgnoreTheCount) {
    const l10n::MessageLookup &en = catalogue("en");
    int checked = 0;
    for (const l10n::MessageLookup *c : catalogues_) {
        const QString locale = c->localeName();
        for (int i = 0; i < c->size(); ++i) {
            const CatalogueEntry &e = en.at(i);
            const CatalogueEntry &t = c->at(i);
            if (e.pluralArg < 0)
                continue;
            const std::string where = locale.toStdString() + " " + e.key.toString().toStdString();
            // The count goes where English takes it, whether or not the
            // translation chooses by it.
            const QVariantList whole = sampleArguments(e, 1);
            QVariantList real = whole;
            real[e.pluralArg] = 1.0;
            EXPECT_EQ(l10n::formatEntry(t, whole, locale), l10n::formatEntry(t, real, locale)) << where;
            if (t.pluralArg >= 0 && t.formMask != (1u << int(PluralCategory::other)))
                continue;
            ++checked;
            for (int count : {0, 1, 2, 5}) {
                const QVariantList args = sampleArguments(e, count);
                EXPECT_EQ(l10n::formatEntry(t, args, locale).toStdString(), fill(patternOf(t), args).toStdString())
                    << where << " with " << count;
            }
        }
    }
    EXPECT_GT(checked, 0);
}

// Each name stands wherever the pattern marks it, also twice.
TEST_F(FurtherCatalogueTest, DialerLoopNamesBothProxiesWhereMarked) {
    for (const l10n::MessageLookup *c : catalogues_) {
        const CatalogueEntry *e = c->find(u"customIssueDialerLoop");
        ASSERT_NE(e, nullptr);
        const QString text = *c->call(u"customIssueDialerLoop", {"PX", "DY"}, c->localeName());
        EXPECT_GE(text.count(u"PX"), 2) << text.toStdString();
        EXPECT_EQ(text.count(u"PX"), e->text.count(u"{0}")) << text.toStdString();
        EXPECT_EQ(text.count(u"DY"), e->text.count(u"{1}")) << text.toStdString();
        EXPECT_GE(text.count(u"DY"), 1) << text.toStdString();
    }
}

// The application, started with only LANG naming the language, picks that
// interface language and keeps running.
TEST(ApplicationLanguage, FollowsLang) {
    const struct {
        const char *lang;
        const char *resolved;
    } cases[] = {
        {"es_ES.UTF-8", "es"}, {"fr_FR.UTF-8", "fr"},    {"ja_JP.UTF-8", "ja"}, {"ko_KR.UTF-8", "ko"},
        {"ru_RU.UTF-8", "ru"}, {"zh_CN.UTF-8", "zh_CN"}, {"de_DE.UTF-8", "en"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lang);
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"})
            env.remove(QString::fromLatin1(name));
        env.insert("LANG", QString::fromLatin1(c.lang));
        env.insert("XDG_DATA_HOME", root.filePath("xdg"));
        env.insert("HOME", root.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        app.setProcessEnvironment(env);
        app.start(veltrin::test::testPath(ORBELITH_BIN_DIR "/orbelith"), {});
        ASSERT_TRUE(app.waitForStarted(10000));

        const QString logs = root.filePath("xdg/Orbelith/logs");
        const QString wanted = QStringLiteral("interface locale ") + QString::fromLatin1(c.resolved) + u'\n';
        QString log;
        QElapsedTimer timer;
        timer.start();
        while (!log.contains(wanted) && timer.elapsed() < 20000 && app.state() == QProcess::Running) {
            QThread::msleep(50);
            log.clear();
            for (const QString &name : QDir(logs).entryList(QDir::Files)) {
                QFile file(logs + u'/' + name);
                if (file.open(QIODevice::ReadOnly))
                    log += QString::fromUtf8(file.readAll());
            }
        }
        EXPECT_TRUE(log.contains(wanted)) << log.toStdString();
        EXPECT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
        app.terminate();
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished(5000);
        }
    }
}

} // namespace
} // namespace veltrin::test::further_catalogues
