/*
 * Checks the records behind scripts, rule providers, navigation items and form fields, together
 * with the files the first two stand for. The script file tests run in a temporary home and follow
 * a script from its missing file through saving to reading it back. The provider tests show how
 * id, address, behavior and format decide the file name and the path given to the core. The
 * remaining tests cover label rules, equality of items that hold callbacks, and validators.
 */
#include "tests/support/async.h"
#include "tests/support/records/settings_test_support.h"
#include "tests/support/temp_home.h"
#include "veltrin/common/app_path.h"
#include "veltrin/common/json.h"
#include "veltrin/common/message_exception.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/script.h"
#include "veltrin/viewdata/entry_field.h"
#include "veltrin/viewdata/navigation_item.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/time.h>

using namespace veltrin;
using veltrin::test::await;

namespace {

// Adds nothing to its base, which supplies home(), root() and writeFile(); the name just groups
// the tests.
class ScriptFiles : public veltrin::test::TempHomeTest {};

// The caller picks the id because the file path is built from it, and the constant time keeps the
// clock out of these tests.
Script script(qint64 id, const QString &label) {
    return Script({.id = id, .label = label, .lastUpdateTime = DateTime::fromMicrosecondsSinceEpoch(0, true)});
}

// Sets access and modification time together, in whole seconds. The assertion needs a void
// function and leaves just this helper, so after a failure the calling test still runs on.
void setModified(const QString &path, const QDateTime &when) {
    const qint64 seconds = when.toSecsSinceEpoch();
    const timeval times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimes(QFile::encodeName(path).constData(), times), 0);
}

TEST_F(ScriptFiles, SaveContentAndFileInfo) {
    const Script s = Script::create("Rewrite", QString("https://scripts.example/a.js"));
    EXPECT_EQ(s.order(), std::nullopt);
    // Path and updating key come from the id and not from the label, so renaming a script does not
    // move its file.
    EXPECT_EQ(s.path(), home() + "/scripts/" + QString::number(s.id()) + ".js");
    EXPECT_EQ(s.updatingKey(), "script_" + QString::number(s.id()));

    // Nothing has been saved yet. A missing file is an ordinary state here and gives an empty
    // result instead of an exception.
    EXPECT_EQ(await(s.content()), std::nullopt);
    EXPECT_EQ(await(s.fileInfo()), std::nullopt);

    // Saving writes the file and returns a new record with a fresh update time; the const original
    // keeps its old one, so callers have to go on with the returned record.
    const Script saved = await(s.save("const main = (c) => c; // ü"));
    EXPECT_EQ(saved.id(), s.id());
    EXPECT_EQ(saved.label(), s.label());
    EXPECT_EQ(saved.url(), s.url());
    // Not before, rather than after: both times may fall on the same clock tick.
    EXPECT_FALSE(saved.lastUpdateTime().isBefore(s.lastUpdateTime()));
    EXPECT_EQ(await(saved.content()), QString("const main = (c) => c; // ü"));
    const auto info = await(saved.fileInfo());
    ASSERT_TRUE(info);
    // The size is in bytes. The text has 27 characters, but the ü takes two bytes in UTF-8, so 28
    // is expected and a QString length would be one short.
    EXPECT_EQ(info->size(), QByteArray("const main = (c) => c; // ü").size());
    EXPECT_TRUE(info->lastModified());
}

TEST_F(ScriptFiles, ContentRefusesBytesThatAreNotUtf8) {
    const Script s = script(7, "bad");
    // No save has run in this test, so the folder must be made first or the file could not be
    // opened for writing.
    QDir().mkpath(home() + "/scripts");
    QFile file(s.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The bytes ff and fe cannot occur in UTF-8. Reading must fail on them rather than put
    // replacement characters into a script that might later be saved again.
    file.write("ok \xff\xfe");
    file.close();
    EXPECT_THROW(await(s.content()), FormatError);
}

TEST_F(ScriptFiles, SaveFailsWithoutChangingAnything) {
    const Script s = script(8, "blocked");
    // A directory where the file should go cannot be written as a file.
    QDir().mkpath(s.path());
    EXPECT_THROW(await(s.save("x")), FileSystemException);
}

TEST_F(ScriptFiles, ModificationTimesBefore1971AreNotUsable) {
    const QString path = writeFile("old.txt", "12345");
    // Zero seconds since the epoch. The file is still reported with its size of 5 and just the
    // time is withheld.
    setModified(path, QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC));
    auto info = await(getFileInfo(path));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size(), 5);
    EXPECT_EQ(info->lastModified(), std::nullopt);

    // Without a time spec this is local time. Noon leaves room for zone offsets of up to twelve
    // hours, so the moment stays within 1971 in UTC as well.
    const QDateTime local1971(QDate(1971, 1, 1), QTime(12, 0));
    setModified(path, local1971);
    info = await(getFileInfo(path));
    ASSERT_TRUE(info && info->lastModified());
    // An exact comparison in milliseconds works because the chosen time has no fraction for
    // setModified to drop.
    EXPECT_EQ(info->lastModified()->millisecondsSinceEpoch(), local1971.toMSecsSinceEpoch());

    EXPECT_EQ(await(getFileInfo(root() + "/missing.txt")), std::nullopt);
}

TEST(Scripts, LabelsAreUniqueAmongOtherScripts) {
    const QList<Script> scripts = {script(1, "Main"), script(2, "main"), script(3, "Tools")};
    EXPECT_TRUE(scriptsHaveLabel(scripts, "Main"));
    // The third argument is the script being edited, which may keep its own label. Leaving out
    // script 1 leaves "main", and case counts, so "Main" is free.
    EXPECT_FALSE(scriptsHaveLabel(scripts, "Main", scripts[0]));
    // Leaving out script 2 does not help, because script 1 still holds the label.
    EXPECT_TRUE(scriptsHaveLabel(scripts, "Main", scripts[1]));
    // The label is compared untrimmed, so a leading space makes it a different one.
    EXPECT_FALSE(scriptsHaveLabel(scripts, " Main"));
    // "Main" is taken and gets the first free number. In the next line a label of blanks falls
    // back to the third argument, which is free and needs no number.
    EXPECT_EQ(uniqueScriptLabel(scripts, "Main", "Script"), "Main(1)");
    EXPECT_EQ(uniqueScriptLabel(scripts, "  ", "Script"), "Script");
}

TEST(Scripts, JsonWritesFiveKeysInOrder) {
    const Script s({.id = 42,
                    .label = "L",
                    .lastUpdateTime = DateTime::parse("2024-05-06T07:08:09Z"),
                    .url = std::nullopt,
                    .order = 3});
    // Absent values are written as null instead of being left out, and the time gains its
    // milliseconds even when they are zero. The comparison is on text, so key order counts.
    EXPECT_EQ(s.toJson().dump(),
              R"({"id":42,"label":"L","lastUpdateTime":"2024-05-06T07:08:09.000Z","url":null,"order":3})");
}

// The constant id 99 shows up again in the expected file names and updating key below.
ClashProvider provider(RuleProviderBehavior behavior, RuleProviderFormat format, const QString &url = {}) {
    return ClashProvider({.id = 99, .label = "p", .url = url, .behavior = behavior, .format = format});
}

TEST(ClashProviders, CompiledFormsAndDefinition) {
    using B = RuleProviderBehavior;
    using Fm = RuleProviderFormat;
    struct Case {
        B behavior;
        Fm format;
        bool compiled;
    };
    // The nine pairings of three behaviors and three formats. Compiling applies to domain and
    // ipcidr lists in yaml or text; mrs is already the target form, and classical lists stay as
    // they are.
    const Case cases[] = {
        {B::classical, Fm::yaml, false}, {B::classical, Fm::text, false}, {B::classical, Fm::mrs, false},
        {B::domain, Fm::mrs, false},     {B::ipcidr, Fm::mrs, false},     {B::domain, Fm::yaml, true},
        {B::domain, Fm::text, true},     {B::ipcidr, Fm::yaml, true},     {B::ipcidr, Fm::text, true}};
    for (const Case &c : cases)
        EXPECT_EQ(provider(c.behavior, c.format).isCompiled(), c.compiled)
            << enumName(c.behavior).toStdString() << " " << enumName(c.format).toStdString();

    // A compiled provider announces mrs to the core although its own format is text. A classical
    // one keeps its own format, and the path is passed through unchanged in both cases.
    EXPECT_EQ(provider(B::domain, Fm::text).definition("/p/x.mrs").dump(),
              R"({"type":"file","path":"/p/x.mrs","behavior":"domain","format":"mrs"})");
    EXPECT_EQ(provider(B::classical, Fm::text).definition("/p/x").dump(),
              R"({"type":"file","path":"/p/x","behavior":"classical","format":"text"})");
}

TEST(ClashProviders, FileNamesPathsAndKeys) {
    const ClashProvider local = provider(RuleProviderBehavior::domain, RuleProviderFormat::yaml);
    // The hashed text is the id, an @ sign and the address, so a provider without an address
    // hashes just "99@".
    EXPECT_EQ(local.fileName(), toMd5("99@"));
    EXPECT_FALSE(local.isRemote());
    const ClashProvider remote = local.copyWith({.url = QString("https://rules.example/ads.yaml")});
    // The address is part of the hash, so a provider whose address changes gets another cache file
    // and does not pick up the content of the old one.
    EXPECT_EQ(remote.fileName(), toMd5("99@https://rules.example/ads.yaml"));
    EXPECT_NE(remote.fileName(), local.fileName());
    EXPECT_TRUE(remote.isRemote());
    EXPECT_EQ(local.path(), appPath().getProviderCachePath(local.fileName()));
    EXPECT_EQ(local.compiledPath(), local.path() + ".mrs");
    // This is a yaml domain list, so the core gets the compiled file beside the source. The mrs
    // copy in the next line needs no compiling and is read from its own path.
    EXPECT_EQ(local.corePath(), local.compiledPath());
    EXPECT_EQ(local.copyWith({.format = RuleProviderFormat::mrs}).corePath(), local.path());
    EXPECT_EQ(local.updatingKey(), "rule_provider_99");
    EXPECT_EQ(BackupEntries::provider(local), "providers/rules/" + local.fileName());

    // A copy is always the same row.
    EXPECT_EQ(local.copyWith({.id = 5, .label = QString("q")}).id(), 99);

    // The defaults are a pairing that the table above lists as not compiled.
    const ClashProvider made = ClashProvider::create("Ads");
    EXPECT_EQ(made.behavior(), RuleProviderBehavior::classical);
    EXPECT_EQ(made.format(), RuleProviderFormat::yaml);
    EXPECT_EQ(made.url(), "");
    EXPECT_EQ(made.order(), std::nullopt);
}

// Supplies a member function with the builder's signature, so that bound builders can be made on
// two different objects.
struct Page {
    QObject *build(QObject *) { return nullptr; }
};

TEST(NavigationItems, CallbacksAndModesDecideEquality) {
    // Any object stands in for a glyph: items only compare it by identity.
    const auto owner = std::make_shared<const int>(0);
    // The shared pointer owns the int but carries its address as a Glyph pointer. It must never be
    // dereferenced; the owner just keeps the address valid and unique while the items are
    // compared.
    const auto glyph =
        SharedRef<Glyph>(std::shared_ptr<const Glyph>(owner, reinterpret_cast<const Glyph *>(owner.get())));
    const PageBuilder builder = [](QObject *) -> QObject * { return nullptr; };
    using M = NavigationItemMode;
    const NavigationItem a(
        {.glyph = glyph, .label = PageLabel::logs, .builder = builder, .modes = {M::desktop, M::more}});
    EXPECT_EQ(a, NavigationItem(
                     {.glyph = glyph, .label = PageLabel::logs, .builder = builder, .modes = {M::desktop, M::more}}));
    // The same two modes in another order make a different item, so modes have to be listed
    // consistently.
    EXPECT_NE(a, a.copyWith({.modes = NavigationItemModes{M::more, M::desktop}}));
    // Two separately made callbacks are different callbacks.
    EXPECT_NE(a, a.copyWith({.builder = PageBuilder([](QObject *) -> QObject * { return nullptr; })}));

    Page page, other;
    // Each call makes a new builder. They are equal because object and method match, which lets a
    // rebuilt item equal the previous one.
    EXPECT_EQ(PageBuilder::bound(&page, &Page::build), PageBuilder::bound(&page, &Page::build));
    EXPECT_NE(PageBuilder::bound(&page, &Page::build), PageBuilder::bound(&other, &Page::build));
    // Equal builders must also hash alike, or hashed lookups would miss them.
    EXPECT_EQ(PageBuilder::bound(&page, &Page::build).hashCode(), PageBuilder::bound(&page, &Page::build).hashCode());
}

TEST(EntryFields, ValidatorDecides) {
    // Without a validator even an empty text passes; an empty result means there is no error.
    const Field plain({.label = "Name"});
    EXPECT_EQ(plain.validate(QString("")), std::nullopt);
    // The validator returns the error text, or nothing when the input is fine. It judges the text
    // passed to validate() and not the stored value 7890, so a missing text is rejected like an
    // empty one.
    const Field checked(
        {.label = "Port", .value = "7890", .validator = FieldValidator([](const std::optional<QString> &t) {
                                               return t && !t->isEmpty() ? std::nullopt
                                                                         : std::optional<QString>("empty");
                                           })});
    EXPECT_EQ(checked.validate(std::nullopt), QString("empty"));
    EXPECT_EQ(checked.validate(QString("1")), std::nullopt);
}

} // namespace
