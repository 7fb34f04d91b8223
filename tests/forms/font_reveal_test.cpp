// The lazy font labels in a real window: one family a frame in the order
// they asked, a family revealed once shows at once everywhere, none while
// the route moves, and a label off screen is passed over.
#include "state_view_fixture.h"
#include "veltrin/forms/font_reveal.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

const QByteArray kLabels = R"(
import QtQuick
import Veltrin.Forms
Column {
    width: 300; height: 200
    property alias first: a.revealed
    property alias second: b.revealed
    property alias third: c.revealed
    property alias hidden: d.revealed
    Text { id: ta; text: "Serif"; FontReveal { id: a; target: ta; family: "Serif" } }
    Text { id: td; visible: false; text: "Hidden"; FontReveal { id: d; target: td; family: "Hidden Family" } }
    Text { id: tb; text: "Mono"; FontReveal { id: b; target: tb; family: "Monospace" } }
    Text { id: tc; text: "Serif again"; FontReveal { id: c; target: tc; family: "Serif" } }
}
)";

class FontRevealTest : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        forms::FontReveal::forgetShownForTesting();
    }
    void TearDown() override {
        forms::FontReveal::routeMovingRule() = saved;
        StateViewFixture::TearDown();
    }
    QStringList revealed() const {
        QStringList out;
        for (const char *name : {"first", "second", "third", "hidden"})
            if (view->property(name).toBool())
                out.append(QString::fromLatin1(name));
        return out;
    }
    // Waits for the window's next frame.
    void nextFrame() {
        QSignalSpy swapped(harness->window(), &QQuickWindow::frameSwapped);
        harness->window()->update();
        ASSERT_TRUE(swapped.wait(2000));
        QCoreApplication::processEvents();
    }
    std::function<bool(QQuickItem *)> saved = forms::FontReveal::routeMovingRule();
};

TEST_F(FontRevealTest, OneFamilyAFrameInOrderAndNoneWhileTheRouteMoves) {
    bool moving = true;
    forms::FontReveal::routeMovingRule() = [&](QQuickItem *) { return moving; };
    ASSERT_NE(load(kLabels, QSize(300, 200)), nullptr);
    for (int i = 0; i < 3; ++i)
        nextFrame();
    EXPECT_EQ(revealed(), QStringList());
    moving = false;
    // The first family, and the later label of the same family with it.
    ASSERT_TRUE(settles([&] { return !revealed().isEmpty(); }));
    EXPECT_EQ(revealed(), (QStringList{"first", "third"}));
    ASSERT_TRUE(settles([&] { return revealed().size() == 3; }));
    EXPECT_EQ(revealed(), (QStringList{"first", "second", "third"}));
    // The label that was never on screen stays in the inherited font.
    for (int i = 0; i < 3; ++i)
        nextFrame();
    EXPECT_FALSE(view->property("hidden").toBool());
    EXPECT_TRUE(forms::FontReveal::isShown(QStringLiteral("Monospace")));
}

TEST_F(FontRevealTest, AFamilyRevealedBeforeShowsAtOnce) {
    ASSERT_NE(load(kLabels, QSize(300, 200)), nullptr);
    ASSERT_TRUE(settles([&] { return revealed().size() == 3; }));
    // A new opening: the same families need no turn.
    ASSERT_NE(load(kLabels, QSize(300, 200)), nullptr);
    EXPECT_EQ(revealed(), (QStringList{"first", "second", "third"}));
}

} // namespace
} // namespace veltrin::test
