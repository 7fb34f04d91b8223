// The form model over the persisted settings of a real state container:
// live rows write their cell and a change reports only its own row; a
// field that comes and goes is one inserted or removed row in place; a
// locked row takes nothing; a secret's text is never its value; a draft
// checks on submit, counts a change undone by hand as none and commits
// only what changed, in one call to its source.
#include "state_view_fixture.h"
#include "veltrin/actions/settings_action.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/forms/form_model.h"
#include "veltrin/forms/settings_field_source.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/state/managed_cells.h"
#include "veltrin/state/settings_cells.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrin::test {
namespace {

using forms::FieldKind;
using forms::FieldSpec;
using forms::FormModel;
using forms::FormSchema;
using forms::FormView;

// Each test gets the fresh set-up of StateViewFixture, and its container is the store that the
// form's source and the checks share. The helpers read the form through its model roles, as a view
// would.
class FormModelTest : public StateViewFixture {
protected:
    void SetUp() override {
        StateViewFixture::SetUp();
        // The title and text checks compare English wording, so the locale is fixed before a form
        // is built.
        AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    }
    // Changes a setting from outside the form, through the settings action, so a test can see the
    // form follow a value it did not write itself. Pending events run before it returns, so
    // callers can check at once.
    void writeSetting(const QString &cell, const QString &path, const QVariant &value) {
        container->controller(settingsActionProvider)->write(cell, path, value);
        QCoreApplication::processEvents();
    }
    // A role without a value reads as an empty string here, which is what the checks against
    // QString() rely on.
    static QString text(const FormModel &form, int row, int role) {
        return form.data(form.index(row), role).toString();
    }
    // Lists the keys of the rows present now, in row order; a field whose shown rule fails is
    // missing from it.
    static QStringList keys(const FormModel &form) {
        QStringList out;
        for (int row = 0; row < form.rowCount(); ++row)
            out.append(text(form, row, FormModel::KeyRole));
        return out;
    }
};

FormSchema liveSchema() {
    // Reads the controller through the form's view, not the container, so the secret's row depends
    // on the value the form itself holds for the other field.
    const auto controllerOn = [](const FormView &form) {
        return !form.valueOf(QStringLiteral("patchClashConfig.externalController")).toString().isEmpty();
    };
    FormSchema schema;
    schema.fields = {
        {.key = QStringLiteral("appSetting.autoLaunch"),
         .labelKey = QStringLiteral("autoLaunch"),
         .section = QStringLiteral("startupAndBackground")},
        {.key = QStringLiteral("patchClashConfig.allowLan"),
         .labelKey = QStringLiteral("allowLan"),
         .section = QStringLiteral("inbound"),
         .managedKey = QStringLiteral("clash.allow-lan")},
        {.key = QStringLiteral("patchClashConfig.externalController"),
         .labelKey = QStringLiteral("externalController"),
         .section = QStringLiteral("inbound"),
         .onValue = QStringLiteral("127.0.0.1:9090"),
         .offValue = QString()},
        {.key = QStringLiteral("patchClashConfig.secret"),
         .kind = FieldKind::Secret,
         .labelKey = QStringLiteral("externalControllerSecret"),
         .section = QStringLiteral("inbound"),
         .shown = controllerOn},
        {.key = QStringLiteral("appSetting.delayTestTimeout"),
         .kind = FieldKind::Options,
         .labelKey = QStringLiteral("delayTestTimeout"),
         .section = QStringLiteral("connection"),
         .choices = {{500, {}, QStringLiteral("500 ms")}, {8000, {}, QStringLiteral("8000 ms")}}},
    };
    // The text is chosen per section; the model decides which row carries it. A section without a
    // footer gives an empty string.
    schema.footer = [](const QString &section, const FormView &) {
        return section == QLatin1String("inbound") ? QStringLiteral("inbound footer") : QString();
    };
    return schema;
}

TEST_F(FormModelTest, LiveRowsWriteTheirCellAndReportOnlyWhatChanged) {
    // The form only takes the source's address, so the source is declared first and is destroyed
    // after the form.
    forms::SettingsFieldSource source;
    FormModel form(liveSchema(), &source, FormModel::Mode::Live);
    // Five fields give four rows, because the controller starts empty and the secret's shown rule
    // fails.
    ASSERT_EQ(form.rowCount(), 4);
    EXPECT_EQ(text(form, 0, FormModel::TitleRole), QStringLiteral("Auto launch"));
    EXPECT_EQ(text(form, 1, FormModel::SectionRole), QStringLiteral("inbound"));
    EXPECT_EQ(text(form, 3, FormModel::ValueTextRole), QStringLiteral("8000 ms"));
    // Places in the sections and the footer under a section's last row.
    const QList<int> positions{3, 0, 2, 3};
    // Rows 0 and 3 are alone in their sections and give 3; rows 1 and 2 are the first and last
    // shown rows of "inbound" and give 0 and 2. The hidden secret does not count, or row 2 would
    // not be the last.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(form.data(form.index(row), FormModel::PositionRole).toInt(), positions[row]) << row;
    EXPECT_EQ(text(form, 2, FormModel::FooterRole), QStringLiteral("inbound footer"));
    EXPECT_EQ(text(form, 1, FormModel::FooterRole), QString());

    // Attached only after the first reads, so it counts nothing but the signals of the write
    // below.
    QSignalSpy changes(&form, &FormModel::dataChanged);
    form.write(0, true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(container->read(appSettingProvider).autoLaunch());
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 0);
    EXPECT_TRUE(form.data(form.index(0), FormModel::CheckedRole).toBool());

    // The secret's row comes right after the controller's, and goes again.
    QSignalSpy inserted(&form, &FormModel::rowsInserted);
    QSignalSpy removed(&form, &FormModel::rowsRemoved);
    // Row 2 is the controller. Its new value makes the secret's shown rule true, so the secret
    // enters at row 3 and the delay row moves from 3 to 4.
    form.write(2, QStringLiteral("127.0.0.1:9090"));
    QCoreApplication::processEvents();
    EXPECT_EQ(container->read(patchClashConfigProvider).externalController(), QStringLiteral("127.0.0.1:9090"));
    ASSERT_EQ(inserted.size(), 1);
    // Argument 0 of the signal is the parent index; argument 1 is the first row inserted.
    EXPECT_EQ(inserted[0][1].toInt(), 3);
    EXPECT_EQ(keys(form).at(3), QStringLiteral("patchClashConfig.secret"));
    // The footer moved to the section's new last row.
    EXPECT_EQ(text(form, 3, FormModel::FooterRole), QStringLiteral("inbound footer"));
    EXPECT_EQ(text(form, 2, FormModel::FooterRole), QString());

    // A known secret is stored so the next checks can tell the two apart: the row must show some
    // text, but none that contains the stored one.
    writeSetting(QStringLiteral("patchClashConfig"), QStringLiteral("secret"), QStringLiteral("hunter2"));
    const QString shown = text(form, 3, FormModel::ValueTextRole);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_FALSE(shown.contains(QStringLiteral("hunter2")));

    // The empty string is the controller's offValue, so this switches it off and the secret's rule
    // fails again.
    form.write(2, QString());
    QCoreApplication::processEvents();
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 3);
    EXPECT_EQ(form.rowCount(), 4);
    // The stored secret stays while its row is hidden.
    EXPECT_EQ(container->read(patchClashConfigProvider).secret(), QStringLiteral("hunter2"));

    // A managed row is locked and takes nothing.
    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.allow-lan")}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.data(form.index(1), FormModel::LockedRole).toBool());
    // Written straight to the model, with no view in between, so it is the model that has to
    // refuse a locked row.
    form.write(1, true);
    QCoreApplication::processEvents();
    EXPECT_FALSE(container->read(patchClashConfigProvider).allowLan());
}

// A field that names no managed key is locked by the one the key table
// has for its cell and field; a field the table has none for stays free.
TEST_F(FormModelTest, AFieldWithoutAManagedKeyIsLockedByTheKeyTable) {
    forms::SettingsFieldSource source;
    FormSchema schema;
    schema.fields = {
        {.key = QStringLiteral("patchClashConfig.ipv6"), .label = QStringLiteral("IPv6")},
        {.key = QStringLiteral("appSetting.onlyStatisticsProxy"), .label = QStringLiteral("Proxy traffic")}};
    FormModel form(schema, &source, FormModel::Mode::Live);
    // Neither field sets managedKey, so what this role returns was looked up from the field's own
    // key.
    EXPECT_EQ(text(form, 0, FormModel::ManagedKeyRole), QStringLiteral("clash.ipv6"));
    EXPECT_EQ(text(form, 1, FormModel::ManagedKeyRole), QString());

    set(managedClashKeysProvider, SettingKeys{{QStringLiteral("clash.ipv6")}});
    QCoreApplication::processEvents();
    EXPECT_TRUE(form.data(form.index(0), FormModel::LockedRole).toBool());
    EXPECT_FALSE(form.data(form.index(1), FormModel::LockedRole).toBool());
    // Read first and then inverted, so the refused write would be a real change whatever the
    // default is.
    const bool ipv6 = container->read(patchClashConfigProvider).ipv6();
    // The locked row is written before the free one. Waiting for the second write gives the first
    // its chance to land, so the last check does not pass merely by looking too early.
    form.write(0, !ipv6);
    form.write(1, true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return container->read(appSettingProvider).onlyStatisticsProxy(); }, 3000));
    EXPECT_EQ(container->read(patchClashConfigProvider).ipv6(), ipv6);
}

// The steps build on each other: a refused submit turns the checks on, the undo clears them, and
// only then does a commit go through.
TEST_F(FormModelTest, ADraftChecksOnSubmitAndCommitsOnlyWhatChanged) {
    // A returned text is the problem to show and nullopt means the value is fine. Trimming makes a
    // value of spaces count as empty.
    const auto notEmpty = [](const QVariant &value, const FormView &) -> std::optional<QString> {
        if (value.toString().trimmed().isEmpty())
            return QStringLiteral("empty");
        return std::nullopt;
    };
    FormSchema schema;
    schema.fields = {
        {.key = QStringLiteral("appSetting.testUrl"),
         .kind = FieldKind::Text,
         .labelKey = QStringLiteral("testUrl"),
         .inPlace = true,
         .validate = notEmpty},
        {.key = QStringLiteral("networkSetting.authentication.username"),
         .kind = FieldKind::Text,
         .labelKey = QStringLiteral("account"),
         .inPlace = true,
         .normalise = [](const QVariant &v) { return QVariant(v.toString().trimmed().remove(u':')); }},
    };
    forms::SettingsFieldSource source;
    FormModel form(schema, &source, FormModel::Mode::Draft);
    // Kept to undo the edit by hand later and to compare with the cell after the commit.
    const QString url = container->read(appSettingProvider).testUrl();

    QSignalSpy changedSpy(&form, &FormModel::changedChanged);
    form.write(0, QStringLiteral("   "));
    EXPECT_TRUE(form.changed());
    // Nothing is shown before the first submit.
    EXPECT_TRUE(form.error().isEmpty());
    EXPECT_FALSE(form.data(form.index(0), FormModel::InvalidRole).toBool());
    // The refused commit is also what makes the error and the invalid mark visible from here on.
    EXPECT_FALSE(form.commit());
    EXPECT_EQ(form.error(), QStringLiteral("empty"));
    EXPECT_TRUE(form.data(form.index(0), FormModel::InvalidRole).toBool());
    EXPECT_EQ(form.leave(), FormModel::AskToSave);
    // Undone by hand: no change, no problem (edits check again now).
    form.write(0, url);
    EXPECT_FALSE(form.changed());
    EXPECT_TRUE(form.error().isEmpty());
    EXPECT_EQ(form.leave(), FormModel::LeaveAtOnce);
    // One signal when the blank text made the draft differ and one when the stored address came
    // back; the refused commit between them adds none.
    EXPECT_EQ(changedSpy.size(), 2);

    // Trimming gives "a:b" and removing the colon gives "ab". The row already shows that before
    // the commit, so the value is normalised when it is written.
    form.write(1, QStringLiteral(" a:b "));
    EXPECT_EQ(text(form, 1, FormModel::ValueRole), QStringLiteral("ab"));
    // Nothing reaches the cell before the commit.
    EXPECT_TRUE(container->read(networkSettingProvider).authentication().username().isEmpty());
    QSignalSpy written(&form, &FormModel::written);
    EXPECT_TRUE(form.commit());
    QCoreApplication::processEvents();
    EXPECT_EQ(written.size(), 1);
    EXPECT_EQ(container->read(networkSettingProvider).authentication().username(), QStringLiteral("ab"));
    EXPECT_EQ(container->read(appSettingProvider).testUrl(), url);
}

TEST(FormKitTexts, BatchFooterOnlyForAParsedTextThatIsNotBlank) {
    // This test has no fixture, so it loads the English texts itself.
    AppLocalizations::load(l10n::AppLocale(QStringLiteral("en")));
    struct Case {
        const char *text;
        bool parsed;
        int add, skipped;
        const char *footer;
    } cases[] = {
        {"a\nb", true, 2, 1, "2 to add, 1 skipped as existing"},
        {"  \n ", true, 0, 0, ""},
        {"zzz", true, 0, 0, "0 to add, 0 skipped as existing"},
        {"a", false, 0, 0, ""},
    };
    // Counts appear only if the text is parsed and not blank: "zzz" still reports two zeros, while
    // spaces with a line break, or an unparsed "a", give an empty footer.
    for (const Case &c : cases)
        EXPECT_EQ(forms::FormKit::batchFooter(QString::fromUtf8(c.text), c.parsed, c.add, c.skipped),
                  QString::fromUtf8(c.footer))
            << c.text;
}

} // namespace
} // namespace veltrin::test
