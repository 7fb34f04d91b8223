// The profile screens that open the editor page, in a window over the
// stand-in core as a real process and a loopback subscription server: a
// card's "Runtime config" shows the configuration a profile builds to,
// read-only, for a profile that is not the current one too, and a profile
// whose build fails shows the failure and an empty page.
#include "tests/profile_views/profiles_fixture.h"
#include "tests/support/qt_print.h"
#include "veltrin/common/app_path.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/navigation/navigator.h"
#include "veltrin/state/settings_cells.h"

#include <QFile>

using namespace veltrin;
using test::ProfilesPageTest;

namespace {

// The editor page's state on the page named `name`, once its document is
// shown.
editor::EditorState *openedEditor(test::ViewHarness &harness, const std::function<QQuickItem *()> &page) {
    editor::EditorState *state = nullptr;
    harness.waitFor(
        [&] {
            QQuickItem *at = page();
            state = at ? qvariant_cast<editor::EditorState *>(at->property("model")) : nullptr;
            return state && state->hasDocument();
        },
        15000);
    return state && state->hasDocument() ? state : nullptr;
}

} // namespace

// "Runtime config" of a card that is not the current one: the built text
// with the profile's proxies and the settings' port, on a read-only page
// titled with the profile's label; the current profile stays. A profile
// whose file does not read shows the error and an empty page.
TEST_F(ProfilesPageTest, TheRuntimeConfigShowsWhatAProfileBuildsToReadOnly) {
    add("/a");
    server.route("/c", [](const test::TestRequest &) {
        return test::TestReply::text(200,
                                     "proxies:\n  - {name: Osaka, type: ss, server: 192.0.2.2, port: 8388, "
                                     "cipher: aes-128-gcm, password: pw}\nrules:\n  - MATCH,DIRECT\n",
                                     {{"profile-title", "Osaka"}});
    });
    const qint64 other = add("/c");
    const std::optional<qint64> current = container->read(currentProfileIdProvider);
    ASSERT_NE(current, std::optional<qint64>(other));
    open();
    ASSERT_TRUE(harness->waitFor([&] { return cards().size() == 2; }));
    QStringList more;
    for (const QVariant &entry : model->menuAt(1))
        if (entry.toMap().value(QStringLiteral("id")) == QStringLiteral("more"))
            for (const QVariant &child : entry.toMap().value(QStringLiteral("children")).toList())
                more.append(child.toMap().value(QStringLiteral("label")).toString());
    EXPECT_EQ(more, (QStringList{QStringLiteral("Runtime config"), QStringLiteral("Copy link"),
                                 QStringLiteral("QR code"), QStringLiteral("Export file")}));

    model->act(QStringLiteral("preview"), 1);
    editor::EditorState *state = openedEditor(*harness, [&] { return item(QStringLiteral("profilePreviewPage")); });
    ASSERT_TRUE(state) << presenter->notices.join(u'\n').toStdString();
    const QString text = state->controller()->text();
    ASSERT_FALSE(text.isEmpty()) << presenter->notices.join(u'\n').toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Osaka"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Tokyo"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("mixed-port: 7890"))) << text.toStdString();
    EXPECT_TRUE(state->readOnly());
    EXPECT_EQ(item(QStringLiteral("profilePreviewPage"))->property("title").toString(), QStringLiteral("Osaka"));
    EXPECT_EQ(container->read(currentProfileIdProvider), current);
    EXPECT_EQ(test::controlsWithoutRoleOrNameIn(harness->window()->contentItem()).join(u'\n'), QString());
    ASSERT_TRUE(navigation::Navigator::of(item(QStringLiteral("profilePreviewPage")))->pop());
    ASSERT_TRUE(harness->waitFor([&] { return item(QStringLiteral("profilePreviewPage")) == nullptr; }));

    QFile file(appPath().getProfilePath(other));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("proxies: [\n");
    file.close();
    presenter->notices.clear();
    model->act(QStringLiteral("preview"), 1);
    state = openedEditor(*harness, [&] { return item(QStringLiteral("profilePreviewPage")); });
    ASSERT_TRUE(state);
    EXPECT_EQ(state->controller()->text(), QString());
    EXPECT_EQ(presenter->notices.size(), 1);
    EXPECT_TRUE(item(QStringLiteral("profilePreviewPage"))) << "the page stays";
}
