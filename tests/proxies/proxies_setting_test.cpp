// The proxies page's view settings over the persisted settings of a real
// state container: the rows in order with their values (a record without
// proxies-style values reads the defaults), the icon row only in the list
// style, a pick written to the cell at once, and a row the subscription
// manages locked.
#include "state_view_fixture.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"
#include "veltrin/views/proxies/proxies_setting.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using forms::FormModel;

class ProxiesSettingTest : public StateViewFixture {
protected:
    std::vector<CellOverride> seeds() const override {
        std::vector<CellOverride> out = StateViewFixture::seeds();
        out.push_back(managedSettingsProvider.overrideWithValue(SettingKeys{{QStringLiteral("view.proxies.layout")}}));
        return out;
    }
    static QStringList column(const FormModel &form, int role) {
        QStringList out;
        for (int row = 0; row < form.rowCount(); ++row)
            out.append(form.data(form.index(row), role).toString());
        return out;
    }
    static QString key(const char *field) { return QStringLiteral("proxiesStyleSetting.") + QLatin1String(field); }
};

TEST_F(ProxiesSettingTest, RowsShowTheStyleValuesAndWriteThemAtOnce) {
    views::ProxiesSettingForm settings;
    FormModel &form = *settings.form();
    EXPECT_EQ(column(form, FormModel::TitleRole),
              QStringList({"Style", "Sort", "Layout", "Size", "Icon style", "Hide timed-out proxies"}));
    EXPECT_EQ(column(form, FormModel::ValueTextRole).mid(0, 5),
              QStringList({"List", "Default", "Standard", "Standard", "Filled"}));
    EXPECT_FALSE(form.data(form.index(5), FormModel::CheckedRole).toBool());
    // The section is its key: the list words it.
    EXPECT_EQ(column(form, FormModel::SectionRole), QStringList({"", "", "", "", "", "filter"}));
    EXPECT_EQ(column(form, FormModel::FooterRole).last(),
              QStringLiteral("Leave out proxies whose last delay test timed out"));
    EXPECT_EQ(form.data(form.index(3), FormModel::ChoicesRole).toStringList(),
              QStringList({"Loose", "Standard", "Compact", "Single line"}));
    EXPECT_EQ(settings.managedKeys(),
              QStringList({"view.proxies.type", "view.proxies.sort", "view.proxies.layout", "view.proxies.card",
                           "view.proxies.icon", "view.proxies.hidetimeout"}));

    // The tab style has no icon row; the list style brings it back in place.
    QSignalSpy removed(&form, &FormModel::rowsRemoved);
    QSignalSpy inserted(&form, &FormModel::rowsInserted);
    form.writeKey(key("type"), QStringLiteral("tab"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.rowCount() == 5; }, 3000));
    EXPECT_EQ(container->read(proxiesStyleSettingProvider).type(), ProxiesType::tab);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(form.rowOf(key("iconStyle")), -1);
    form.writeKey(key("type"), QStringLiteral("list"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.rowCount() == 6; }, 3000));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(form.rowOf(key("iconStyle")), 4);

    // Each pick replaces only its own field.
    form.writeKey(key("cardType"), QStringLiteral("oneline"));
    form.writeKey(key("hideTimeoutProxies"), true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return container->read(proxiesStyleSettingProvider).hideTimeoutProxies(); }, 3000));
    const ProxiesStyleProps style = container->read(proxiesStyleSettingProvider);
    EXPECT_EQ(style.cardType(), ProxyCardType::oneline);
    EXPECT_EQ(style.sortType(), ProxiesSortType::none);
    EXPECT_EQ(column(form, FormModel::ValueTextRole).at(3), QStringLiteral("Single line"));

    // The managed layout is locked until taken over: a pick changes nothing.
    const int layout = form.rowOf(key("layout"));
    EXPECT_TRUE(form.data(form.index(layout), FormModel::LockedRole).toBool());
    form.write(layout, QStringLiteral("tight"));
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(proxiesStyleSettingProvider).layout(), ProxiesLayout::standard);
}

} // namespace
} // namespace veltrin::test
