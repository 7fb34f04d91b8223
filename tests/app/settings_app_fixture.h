#pragma once

// The settings screens in the running application: pages land at once (so
// a golden image never meets a transition's last fraction), a custom
// profile made current, the way in through the settings hub, and the
// checks of a page at rest: every control named, nothing hidden exposed,
// no frame drawn, its golden image.

#include "tests/app/real_window.h"
#include "veltrin/kit/motion.h"
#include "veltrin/state/database_lists.h"
#include "veltrin/state/interface_cells.h"
#include "veltrin/state/settings_cells.h"

namespace veltrin::test {

class SettingsAppTest : public RealWindowTest {
protected:
    static constexpr qint64 kProfile = 7;

    void beforeLoad() override { kit::Motion::instance()->setReduced(true); }
    void TearDown() override {
        RealWindowTest::TearDown();
        kit::Motion::instance()->setReduced(false);
    }
    void pause(std::chrono::milliseconds span) {
        spinUntil([] { return false; }, span);
    }
    // A custom profile with these overrides, made current.
    void putCurrentProfile(const ProfileOverrides &overrides = {}, qint64 id = kProfile) {
        container->controller(profilesProvider)
            ->put(Profile::normal(QStringLiteral("Work"))
                      .copyWith({.id = id, .type = ProfileType::custom, .overrides = overrides}));
        container->controller(currentProfileIdProvider)->setValue(id);
    }
    ProfileOverrides overrides(qint64 id = kProfile) const {
        for (const Profile &profile : container->read(profilesProvider))
            if (profile.id() == id)
                return profile.overrides();
        return {};
    }
    // The settings hub, then its row of that title, until `page` shows.
    void openFromHub(const QString &row, const char *page) {
        openHubRow(row);
        ASSERT_TRUE(spinUntil([&] { return shown(QString::fromLatin1(page)) != nullptr; }));
    }
    // Once the last motion has ended: the page at rest, and its image.
    void expectAtRestAndMatches(const char *page, const char *golden) {
        // The pointer over the page's title: no row under it is hovered.
        if (QQuickItem *titled = shown(QString::fromLatin1(page)))
            QTest::mouseMove(window(), titled->mapToScene(QPointF(titled->width() / 2, 20)).toPoint());
        EXPECT_EQ(controlsWithoutRoleOrNameIn(window()->contentItem()), QStringList());
        EXPECT_EQ(hiddenAccessibleNodesOf(window()), QStringList());
        for (int round = 0; round < 8 && framesWithin(std::chrono::milliseconds(1500)) > 0; ++round) {
        }
        EXPECT_EQ(framesWithin(std::chrono::milliseconds(2000)), 0);
        QQuickItem *shownPage = shown(QString::fromLatin1(page));
        ASSERT_NE(shownPage, nullptr);
        const qreal ratio = window()->effectiveDevicePixelRatio();
        const QRectF area = shownPage->mapRectToScene(QRectF(0, 0, shownPage->width(), shownPage->height()));
        EXPECT_TRUE(matchesGoldenIn(
            testPath(ORBELITH_APP_GOLDEN),
            window()->grabWindow().copy(QRectF(area.topLeft() * ratio, area.size() * ratio).toRect()), golden, 8));
    }
    // The remove button of the entry row of that title.
    void removeEntry(const QString &row) {
        QQuickItem *item = shown("formRow", row);
        ASSERT_NE(item, nullptr);
        click(shownItem(item->parentItem()->parentItem(), QStringLiteral("removeButton")));
    }
};

} // namespace veltrin::test
