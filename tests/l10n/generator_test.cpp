// The build's generator refuses catalogues that would let a translation
// drift from the English key set or its arguments.
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the catalogue generator as a child process on a temporary directory of JSON catalogues,
// then checks its exit code, its standard error and the files it writes. The fixture reads the
// program's English catalogue into memory, and each test damages or edits a copy of it, or the
// English object itself. run() writes en.json afresh each time, so a change to english_ takes
// effect through run() alone, while a translation has to be written with write() beforehand.
struct Outcome {
    int exitCode;
    QString error;
};

class GeneratorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        // QFile does not create missing parent directories, so write() depends on this one being
        // there.
        QDir().mkpath(dir_.filePath("catalogues"));
        QFile en(veltrin::test::testPath(L10N_CATALOGUES "/en.json"));
        ASSERT_TRUE(en.open(QIODevice::ReadOnly));
        english_ = QJsonDocument::fromJson(en.readAll()).object();
        // A file that does not parse yields a null document, whose object is empty, so this check
        // also catches broken JSON.
        ASSERT_FALSE(english_.isEmpty());
    }

    // A Spanish catalogue that copies English, then lets a test damage it.
    QJsonObject spanishFromEnglish() const {
        QJsonObject es;
        es["locale"] = "es";
        // JSON objects are values: a test may change the returned messages and english_ keeps its
        // own.
        es["messages"] = english_["messages"];
        return es;
    }

    // The assertion leaves only this function when it fails; the calling test goes on with the
    // failure recorded.
    void write(const QString &name, const QJsonObject &catalogue) {
        QFile file(dir_.filePath("catalogues/" + name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(catalogue).toJson());
    }

    Outcome run() {
        write("en.json", english_);
        QProcess process;
        process.start(QStringLiteral(ORBELITH_PYTHON),
                      {veltrin::test::testPath(L10N_GENERATOR), "--catalogues", dir_.filePath("catalogues"),
                       "--template", veltrin::test::testPath(L10N_TEMPLATE), "--out", dir_.filePath("out")});
        // An ASSERT cannot be used in a function that returns a value, so a timeout is recorded
        // here and the outcome is still returned.
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
    }

    // Takes the messages by value, so that each table row below starts from undamaged English and
    // carries just its own change. An existing key is replaced, a new one added.
    QJsonObject messagesWith(QJsonObject messages, const QString &key, const QJsonValue &value) {
        messages[key] = value;
        return messages;
    }

    QTemporaryDir dir_;
    QJsonObject english_;
};

TEST_F(GeneratorTest, AcceptsACompleteTranslation) {
    QJsonObject es = spanishFromEnglish();
    QJsonObject messages = es["messages"].toObject();
    messages["about"] = "Acerca de";
    // A translation may give a plural where English has none.
    messages["failedCount"] = QJsonObject{
        {"pluralArg", 0}, {"forms", QJsonObject{{"one", "1 elemento falló"}, {"other", "{0} elementos fallaron"}}}};
    es["messages"] = messages;
    write("es.json", es);
    const Outcome outcome = run();
    // Fatal, because the output files read below are of use only after a successful run.
    ASSERT_EQ(outcome.exitCode, 0) << outcome.error.toStdString();
    QFile tables(dir_.filePath("out/catalogue_tables.cpp"));
    ASSERT_TRUE(tables.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(tables.readAll());
    EXPECT_TRUE(text.contains("kEntries_es"));
    // The quotes and the u prefix belong to the search: the text must appear as a UTF-16 literal
    // in the generated source.
    EXPECT_TRUE(text.contains("u\"Acerca de\""));
    EXPECT_TRUE(QFile::exists(dir_.filePath("out/app_localizations.h")));
}

TEST_F(GeneratorTest, RejectsBrokenCatalogues) {
    const QJsonObject english = english_["messages"].toObject();
    QJsonObject missing = english;
    missing.remove("about");
    const struct {
        const char *what;
        QJsonObject messages;
        // A fragment of the expected message; the name of the offending catalogue is checked
        // separately in the loop.
        const char *error;
    } cases[] = {
        {"missing key", missing, "key(s) missing, first: about"},
        {"extra key", messagesWith(english, "notAKey", "x"), "key 'notAKey': key is not in en.json"},
        {"text where English has a function", messagesWith(english, "emptyTip", "vacío"),
         "en.json has a message function with 1 argument(s) here"},
        {"placeholder beyond the arguments", messagesWith(english, "emptyTip", QJsonObject{{"text", "{0} {1}"}}),
         "placeholder {1} but only 1 argument(s)"},
        {"wrong argument count",
         messagesWith(english, "emptyTip", QJsonObject{{"args", QJsonArray{"a:text", "b:text"}}, {"text", "{0}"}}),
         "2 argument(s), en.json has 1"},
        {"plural without other",
         messagesWith(english, "daysAgo", QJsonObject{{"pluralArg", 0}, {"forms", QJsonObject{{"one", "x"}}}}),
         "'forms' must give at least 'other'"},
        {"unknown category",
         messagesWith(english, "daysAgo",
                      QJsonObject{{"pluralArg", 0}, {"forms", QJsonObject{{"several", "x"}, {"other", "y"}}}}),
         "unknown plural category 'several'"},
        {"stray brace", messagesWith(english, "emptyTip", QJsonObject{{"text", "{0} }"}}), "stray '}'"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QJsonObject es = spanishFromEnglish();
        es["messages"] = c.messages;
        // Opening for writing truncates the file, so nothing of the previous row's catalogue
        // remains in the shared directory.
        write("es.json", es);
        const Outcome outcome = run();
        EXPECT_NE(outcome.exitCode, 0);
        EXPECT_TRUE(outcome.error.contains("es.json")) << outcome.error.toStdString();
        EXPECT_TRUE(outcome.error.contains(c.error)) << outcome.error.toStdString();
    }
}

TEST_F(GeneratorTest, RejectsAnUnusedEnglishArgument) {
    QJsonObject messages = english_["messages"].toObject();
    // The text has no {0}, so the declared argument is unused. The message names it 'label', the
    // part of "label:value" before the colon. No es.json is written, so the fault can only come
    // from English itself.
    messages["emptyTip"] = QJsonObject{{"args", QJsonArray{"label:value"}}, {"text", "cannot be empty"}};
    english_["messages"] = messages;
    const Outcome outcome = run();
    EXPECT_NE(outcome.exitCode, 0);
    EXPECT_TRUE(outcome.error.contains("en.json, key 'emptyTip': argument(s) ['label'] appear in no text"))
        << outcome.error.toStdString();
}

} // namespace
