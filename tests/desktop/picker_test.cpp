/*
 * Runs the picker against scripted dialogs in a temporary home: a test sets what the dialogs will
 * answer, awaits a picker call, then checks the result, the arguments the dialogs recorded and the
 * files on disk. The dialogs are coroutines that read the fixture's fields when they are called,
 * so an answer can change between two calls without installing the dialogs again. An unset answer
 * stands for a dismissed dialog and must come back as an empty result, not as an exception.
 */
#include "veltrin/desktop/picker.h"

#include "tests/support/async.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/l10n/locale_names.h"
#include "veltrin/l10n/localization_delegates.h"

#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace veltrin {
namespace {

using test::await;

// Dialogs that answer as a user would, recording what they were asked.
class PickerTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        PickerDialogs dialogs;
        dialogs.openFile = [this](QString dir) -> QCoro::Task<std::optional<QString>> {
            directories << dir;
            co_return chosen;
        };
        dialogs.saveFile = [this](QByteArray bytes, QString name, QString dir) -> QCoro::Task<std::optional<QString>> {
            saved << bytes;
            names << name;
            directories << dir;
            // Answers with a file URL where the other dialogs give a plain path. The bytes are
            // recorded and not written here, so a file found on disk afterwards was written by the
            // picker.
            co_return chosen ? std::optional<QString>(QUrl::fromLocalFile(*chosen).toString()) : std::nullopt;
        };
        dialogs.pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        dialogs.qrCodesIn = [this](QString) -> QCoro::Task<QList<std::optional<QString>>> { co_return codes; };
        subject.setDialogs(dialogs);
    }

    Picker subject;
    std::optional<QString> chosen;
    QList<std::optional<QString>> codes;
    QStringList directories, names;
    QList<QByteArray> saved;
};

TEST_F(PickerTest, PickedFilesReadTheirBytes) {
    chosen = writeFile("profile.yaml", "proxies: []\n");
    const auto picked = await(subject.pickerFile());
    ASSERT_TRUE(picked);
    EXPECT_EQ(await(picked->readBytes()), QByteArray("proxies: []\n"));
    EXPECT_FALSE(directories.first().isEmpty());
    // A missing file shows up when its bytes are read, as an exception; building the PickedFile
    // checks nothing.
    EXPECT_THROW(await(PickedFile{root() + "/missing"}.readBytes()), FileSystemException);
    chosen.reset();
    EXPECT_FALSE(await(subject.pickerFile()));
}

TEST_F(PickerTest, SavingWritesTheBytesToTheChosenFile) {
    // The test does not create the "out" directory itself.
    chosen = root() + "/out/backup.zip";
    const auto uri = await(subject.saveFile("backup.zip", "zip bytes"));
    EXPECT_EQ(uri, QUrl::fromLocalFile(*chosen).toString());
    EXPECT_EQ(readFile(*chosen), QByteArray("zip bytes"));
    EXPECT_EQ(names, QStringList{"backup.zip"});
}

TEST_F(PickerTest, SavingAnExistingFileDeletesItSavedOrNot) {
    const QString source = writeFile("export.yaml", "a: 1\n");
    chosen.reset();
    // Dismissing the dialog gives no result, yet the source is gone afterwards: it counts as a
    // temporary file whatever the user answers.
    EXPECT_FALSE(await(subject.saveFileWithPath("export.yaml", source)));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(saved, QList<QByteArray>{"a: 1\n"});

    // No source: an empty file is saved, and nothing is left behind.
    chosen = root() + "/saved.yaml";
    const QString missing = root() + "/tmp/missing.yaml";
    EXPECT_TRUE(await(subject.saveFileWithPath("saved.yaml", missing)));
    EXPECT_EQ(saved.last(), QByteArray());
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(PickerTest, QrCodesGiveTheProfileLinkOrALocalisedFailure) {
    l10n::loadInterfaceLocale(std::nullopt, {l10n::AppLocale("en")});
    chosen.reset();
    EXPECT_FALSE(await(subject.pickerConfigQRCode()));
    chosen = root() + "/qr.png";
    // Text that is no link and an entry without text are passed over; the third entry is the one
    // returned.
    codes = {QStringLiteral("hello"), std::nullopt, QStringLiteral("https://example.com/sub?token=1")};
    EXPECT_EQ(await(subject.pickerConfigQRCode()), std::optional<QString>("https://example.com/sub?token=1"));
    // With codes present but no link among them the result is an exception, unlike the dismissed
    // dialog above.
    codes = {QStringLiteral("hello")};
    try {
        await(subject.pickerConfigQRCode());
        FAIL() << "accepted";
    } catch (const MessageException &error) {
        EXPECT_EQ(error.message(), "Please upload a valid QR code");
    }
}

} // namespace
} // namespace veltrin
