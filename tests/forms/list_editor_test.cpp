// The list editor page's selection as a case table: what "Select all" and
// "Delete" do while a search hides some rows, rows that leave the list
// dropping out of the selection, and blank queries not counting as a
// search.
#include "veltrin/forms/list_editor.h"

#include <gtest/gtest.h>

namespace veltrin::forms {
namespace {

// Items "a1" … by key, each searched by its key and a word.
QList<ListEditorEntry> entries(const QList<std::pair<QString, QString>> &items) {
    QList<ListEditorEntry> out;
    for (const auto &[key, word] : items)
        out.append({key, {key, word}, QVariant(key)});
    return out;
}

QStringList keys(const QList<ListEditorEntry> &shown) {
    QStringList out;
    for (const ListEditorEntry &entry : shown)
        out.append(entry.key);
    return out;
}

const QList<std::pair<QString, QString>> kItems = {
    {"r1", "DOMAIN example"}, {"r2", "GEOIP cn"}, {"r3", "DOMAIN-SUFFIX example"}, {"r4", "IP-CIDR lan"}};

TEST(ListEditor, SelectAllAndDeleteActOnTheVisibleRowsOnly) {
    enum Step { toggle, selectAll, takeVisible };
    struct Case {
        const char *name;
        QStringList selectedFirst;
        QString query;
        Step step;
        QStringList taken;     // what a delete hands over
        QStringList selection; // the live selection afterwards
    } cases[] = {
        {"a search hides a selected row: only the visible one goes",
         {"r1", "r2"},
         "example",
         takeVisible,
         {"r1"},
         {"r2"}},
        {"no search: every selected row goes", {"r1", "r2"}, "", takeVisible, {"r1", "r2"}, {}},
        {"select all on a filtered list takes the visible rows", {"r2"}, "example", selectAll, {}, {"r1", "r3"}},
        {"select all with every visible row selected clears all", {"r1", "r2", "r3"}, "example", selectAll, {}, {}},
        {"two words match in any order and case", {}, "EXAMPLE suffix", selectAll, {}, {"r3"}},
        {"blanks are no search: select all takes every row", {}, "   ", selectAll, {}, {"r1", "r2", "r3", "r4"}},
    };
    for (const Case &c : cases) {
        ListEditorState state;
        state.setEntries(entries(kItems));
        for (const QString &key : c.selectedFirst)
            state.toggle(key);
        state.setQuery(c.query);
        QStringList taken;
        if (c.step == selectAll)
            state.selectAll();
        else if (c.step == takeVisible)
            taken = state.takeVisibleSelection();
        EXPECT_EQ(taken, c.taken) << c.name;
        EXPECT_EQ(state.liveSelection(), c.selection) << c.name;
        EXPECT_EQ(state.selecting(), !c.selection.isEmpty()) << c.name;
    }
}

TEST(ListEditor, RowsLeavingTheListLeaveTheSelectionAndASearchFilters) {
    ListEditorState state;
    state.setEntries(entries(kItems));
    state.toggle(QStringLiteral("r4"));
    EXPECT_TRUE(state.selecting());
    state.setEntries(entries(kItems.mid(0, 3)));
    EXPECT_FALSE(state.selecting());
    EXPECT_EQ(state.visibleSelection(), QStringList());

    state.setQuery(QStringLiteral("geoip"));
    EXPECT_TRUE(state.searching());
    EXPECT_EQ(keys(state.visible()), QStringList({"r2"}));
    // A page that cannot be searched shows every row.
    state.setSearchable(false);
    EXPECT_FALSE(state.searching());
    EXPECT_EQ(keys(state.visible()), QStringList({"r1", "r2", "r3"}));
}

} // namespace
} // namespace veltrin::forms
