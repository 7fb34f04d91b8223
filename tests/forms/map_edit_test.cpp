// The map editor and the nested form sheet's rules: what a request to leave
// asks, one entry's problem, the entry form's single and batch modes, and
// the map page's working list over a draft of the patch's hosts in a real
// state container (replace in place, delete, select all, reset, one write
// on save).
#include "state_view_fixture.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/forms/map_edit.h"
#include "veltrin/forms/nested_sheet.h"
#include "veltrin/forms/settings_field_source.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/settings_cells.h"

#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using forms::MapEntryField;
using forms::MapEntryFormModel;
using forms::MapEntryProblem;
using forms::NestedSheetGuard;

// Builds one entry in the shape the form model takes in setEntry and gives back from submit: a map
// with the fields "key" and "value". Expected results are compared with it field by field, so a
// different field name here would fail those checks.
QVariantMap entry(const char *key, const char *value) {
    return {{QStringLiteral("key"), QString::fromUtf8(key)}, {QStringLiteral("value"), QString::fromUtf8(value)}};
}

// The expected titles and messages below are literal English, so English is loaded before each
// test. The container used by the page test comes from the base fixture, which is why its SetUp
// runs first.
class MapEdit : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    }
};

TEST_F(MapEdit, LeavingAsksBySubPageAndChangeAndASecondRequestIsDropped) {
    // An unsaved change outranks the sub-page: with both flags set the guard asks about saving,
    // and it asks about leaving only when nothing has changed.
    struct Case {
        bool fromSubPage;
        bool changed;
        int step;
    } cases[] = {
        {false, false, NestedSheetGuard::Close},
        {true, false, NestedSheetGuard::AskLeave},
        {false, true, NestedSheetGuard::AskSave},
        {true, true, NestedSheetGuard::AskSave},
    };
    for (const Case &c : cases) {
        NestedSheetGuard guard;
        EXPECT_EQ(guard.begin(c.fromSubPage, c.changed), c.step) << c.fromSubPage << c.changed;
        // Each answer marks the guard busy, even Close. Until finish() is called, another begin()
        // gives Ignore, so a second request cannot open a second question. After finish() the same
        // flags give the same step again.
        EXPECT_TRUE(guard.busy());
        EXPECT_EQ(guard.begin(c.fromSubPage, c.changed), NestedSheetGuard::Ignore);
        guard.finish();
        EXPECT_EQ(guard.begin(c.fromSubPage, c.changed), c.step);
    }
    // The exit step needs no guard object and depends on the change flag alone.
    EXPECT_EQ(NestedSheetGuard::exitStep(false), NestedSheetGuard::Close);
    EXPECT_EQ(NestedSheetGuard::exitStep(true), NestedSheetGuard::AskSave);
}

TEST_F(MapEdit, OneEntrysProblemIsEmptyThenTakenKeyThenEmptyValue) {
    const QStringList taken{QStringLiteral("a.com"), QStringLiteral("b.com")};
    struct Case {
        const char *key;
        const char *value;
        // The key the edited entry had when it was opened, or nullopt for a new entry. It exempts
        // only that key: while editing "a.com", keeping "a.com" passes but changing to " b.com "
        // is refused, since the key is trimmed before it is compared with the taken ones.
        std::optional<QString> own;
        // Decides whether "B.COM" collides with the taken "b.com": it does when true, and counts
        // as a new key when false.
        bool ignoreCase;
        std::optional<MapEntryProblem> problem;
    } cases[] = {
        {"  ", "1.1.1.1", std::nullopt, false,
         MapEntryProblem{MapEntryField::Key, QStringLiteral("Key cannot be empty")}},
        {"b.com", "1.1.1.1", std::nullopt, false,
         MapEntryProblem{MapEntryField::Key, QStringLiteral("Key already exists")}},
        {" b.com ", "1.1.1.1", QStringLiteral("a.com"), false,
         MapEntryProblem{MapEntryField::Key, QStringLiteral("Key already exists")}},
        // Its own key is not taken.
        {"a.com", "2.2.2.2", QStringLiteral("a.com"), false, std::nullopt},
        {"B.COM", "1", std::nullopt, false, std::nullopt},
        {"B.COM", "1", std::nullopt, true, MapEntryProblem{MapEntryField::Key, QStringLiteral("Key already exists")}},
        {"c.com", "   ", std::nullopt, false,
         MapEntryProblem{MapEntryField::Value, QStringLiteral("Value cannot be empty")}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            forms::mapEntryProblem(QString::fromUtf8(c.key), QString::fromUtf8(c.value), taken, c.own, c.ignoreCase),
            c.problem)
            << c.key;
}

TEST_F(MapEdit, TheEntryFormClosesWithTrimmedEntriesOrNamesItsProblem) {
    MapEntryFormModel form;
    form.setLabel(QStringLiteral("Hosts"));
    form.setTakenKeys({QStringLiteral("taken.com")});
    EXPECT_TRUE(form.adding());
    EXPECT_EQ(form.title(), QStringLiteral("Add"));
    // Nothing shows before the first submit; then the row is marked.
    form.setValueText(QStringLiteral("1.1.1.1"));
    EXPECT_EQ(form.error(), QString());
    // A refused submit returns an invalid QVariant; an accepted one returns a list, even for a
    // single entry.
    EXPECT_FALSE(form.submit().isValid());
    EXPECT_TRUE(form.keyInvalid());
    EXPECT_EQ(form.error(), QStringLiteral("Key cannot be empty"));
    // Once a submit has been refused, the check follows the text, so the mark goes away as soon as
    // the key is filled, without another submit.
    form.setKeyText(QStringLiteral("  x.com "));
    EXPECT_FALSE(form.keyInvalid());
    EXPECT_EQ(form.submit().toList(), QVariantList{entry("x.com", "1.1.1.1")});

    // Batch: a half-filled single entry carries over as one line; every
    // way of writing an entry reads the same; a taken key is skipped.
    MapEntryFormModel batch;
    batch.setLabel(QStringLiteral("Hosts"));
    batch.setTakenKeys({QStringLiteral("taken.com")});
    // Only the key is typed, so the line carried into the box has no value. Batch mode reports
    // that right away, whereas the single form above stayed quiet until its first submit.
    batch.setKeyText(QStringLiteral(" half.com "));
    batch.toggleBatch();
    EXPECT_EQ(batch.title(), QStringLiteral("Batch add"));
    EXPECT_EQ(batch.toggleTooltip(), QStringLiteral("Single add"));
    EXPECT_EQ(batch.batchText(), QStringLiteral("half.com"));
    EXPECT_EQ(batch.error(), QStringLiteral("Line 1: Value cannot be empty"));
    for (const char *text : {"a.com 1.1.1.1", "a.com=1.1.1.1", "a.com: 1.1.1.1", "- a.com 1.1.1.1,"}) {
        batch.setBatchText(QString::fromUtf8(text) + QStringLiteral("\ntaken.com 2.2.2.2\na.com 3.3.3.3"));
        EXPECT_EQ(batch.error(), QString()) << text;
        EXPECT_EQ(batch.batchToAdd(), 1) << text;
        EXPECT_EQ(batch.batchSkipped(), 1) << text;
        EXPECT_EQ(batch.submit().toList(), QVariantList{entry("a.com", "1.1.1.1")}) << text;
    }
    // All five lines lack a value, but only the first three are named.
    batch.setBatchText(QStringLiteral("a\nb\nc\nd\ne"));
    EXPECT_EQ(batch.error(), QStringLiteral("Line 1: Value cannot be empty\nLine 2: Value cannot be empty\n"
                                            "Line 3: Value cannot be empty"));
    // With an empty box there is no line to name, so the message is built from the label given to
    // setLabel.
    batch.setBatchText(QString());
    EXPECT_FALSE(batch.submit().isValid());
    EXPECT_EQ(batch.error(), QStringLiteral("Hosts cannot be empty"));

    // Editing: no batch mode, the fields start with the entry.
    MapEntryFormModel editing;
    editing.setEntry(entry("e.com", "9.9.9.9"));
    EXPECT_FALSE(editing.adding());
    EXPECT_EQ(editing.title(), QStringLiteral("Edit"));
    // Setting an entry ends adding mode, and toggling batch then has no effect, so the submit
    // still returns the single entry.
    editing.toggleBatch();
    EXPECT_FALSE(editing.batch());
    EXPECT_EQ(editing.submit().toList(), QVariantList{entry("e.com", "9.9.9.9")});
}

TEST_F(MapEdit, ThePageEditsADraftOfTheMapAndSavesItInOneWrite) {
    container->controller(settingsActionProvider)
        ->write(QStringLiteral("patchClashConfig"), QStringLiteral("hosts"),
                QVariantMap{{QStringLiteral("a.com"), QStringLiteral("1.1.1.1")},
                            {QStringLiteral("b.com"), QStringLiteral("2.2.2.2")}});
    // The draft is checked against these two hosts, so the test stops here if they never arrive in
    // the provider.
    ASSERT_TRUE(QTest::qWaitFor([&] { return container->read(patchClashConfigProvider).hosts().size() == 2; }));
    // The form is handed a pointer to the source, and the edit model a pointer to the form.
    // Declared in this order, each one outlives its user.
    forms::SettingsFieldSource source;
    const QString key = QStringLiteral("patchClashConfig.hosts");
    forms::FormModel form({{forms::FieldSpec{.key = key, .kind = forms::FieldKind::Map}}}, &source,
                          forms::FormModel::Mode::Draft);
    forms::MapEditModel edits;
    edits.setForm(&form);
    edits.setFieldKey(key);
    ASSERT_EQ(edits.keys(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));
    // The listener captures this counter by reference, so the counter is declared before the
    // subscription. Listening starts after the two hosts have arrived, which keeps the setup write
    // out of the count.
    int writes = 0;
    const CellSubscription counting =
        container->listen(patchClashConfigProvider, [&](const auto &, const auto &) { ++writes; });

    // An edit replaces its entry (also under a new key); a change undone by
    // hand is none.
    edits.apply(QStringLiteral("a.com"), QVariantList{entry("c.com", "3.3.3.3")});
    // The keys come out sorted: renaming "a.com" to "c.com" puts the entry behind "b.com".
    EXPECT_EQ(edits.keys(), (QStringList{QStringLiteral("b.com"), QStringLiteral("c.com")}));
    EXPECT_TRUE(edits.changed());
    // Giving the entry its old key and value back makes the draft equal to the stored map again.
    // changed() therefore reflects the difference in content, not whether an edit took place.
    edits.apply(QStringLiteral("c.com"), QVariantList{entry("a.com", "1.1.1.1")});
    EXPECT_FALSE(edits.changed());
    // An invalid QVariant is also what a refused submit returns; applying it leaves the draft as
    // it was.
    edits.apply(QString(), QVariant());
    EXPECT_FALSE(edits.changed());

    // Select all toggles; deleting takes the selected entries and the
    // selection.
    edits.toggleSelectAll();
    EXPECT_EQ(edits.selection(), edits.keys());
    edits.toggleSelectAll();
    EXPECT_FALSE(edits.selecting());
    edits.toggleSelected(QStringLiteral("a.com"));
    edits.deleteSelected();
    EXPECT_EQ(edits.keys(), QStringList{QStringLiteral("b.com")});
    EXPECT_FALSE(edits.selecting());
    // Resetting brings the deleted "a.com" back from the stored hosts, which the draft has not
    // touched.
    edits.reset();
    EXPECT_EQ(edits.keys(), (QStringList{QStringLiteral("a.com"), QStringLiteral("b.com")}));

    // An empty original key means nothing is replaced: both entries are added to the two present,
    // which gives the four awaited below.
    edits.apply(QString(), QVariantList{entry("d.com", "4.4.4.4"), entry("e.com", "5.5.5.5")});
    // Lets queued events run first, so that a count of zero shows the edits stayed in the draft
    // and not merely that a notification was still pending.
    QCoreApplication::processEvents();
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(edits.save());
    ASSERT_TRUE(QTest::qWaitFor([&] { return container->read(patchClashConfigProvider).hosts().size() == 4; }));
    // Both added entries arrive in a single notification, so the map is saved as a whole and not
    // entry by entry.
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(container->read(patchClashConfigProvider).hosts().value(QStringLiteral("e.com")),
              QStringLiteral("5.5.5.5"));
}

} // namespace
} // namespace veltrin::test
