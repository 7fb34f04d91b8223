// The override editor's description over real section records: switching
// keys on and off, row writes on a profile, sections and footers, the
// field checks, and the quick edit's key rules, its errors and its limits.
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/settings/override_page.h"
#include "veltrin/views/settings/override_sections.h"

#include <gtest/gtest.h>

namespace veltrin::settings_views::override_test {
namespace {

using NK = NtpOverrideKey;
using SK = SnifferOverrideKey;

QString u(const char *text) { return QString::fromUtf8(text); }

class OverrideSpecTest : public ::testing::Test {
protected:
    // The expected labels and messages below are English literals, so the English texts have to be
    // loaded before the first test of the suite runs.
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }

    // One profile's overrides, held here as the profile list holds them.
    ProfileOverrides held;
    // Both closures capture the fixture, so a spec or editor built on this store must not be used
    // after the test ends. update hands the present value to change and puts the returned value in
    // its place, which lets a test read the outcome of a write straight from held.
    ProfileOverridesStore store() {
        return {.current = [this] { return held; },
                .update =
                    [this](std::function<ProfileOverrides(const ProfileOverrides &)> change) { held = change(held); }};
    }
};

TEST_F(OverrideSpecTest, AKeyStartsFromItsDefaultAndLeavesItsDefaultBehind) {
    const NtpOverrideSpec spec = ntpOverrideSpec(store());
    using R = NtpOverrideSpec::Record;
    // A record whose port was changed although its key is off. Switching the key on must not bring
    // 999 into force, so withKey is expected to put the default 123 there and to leave the server
    // alone.
    const R stale{{}, Ntp().copyWith({.server = u("old.example"), .port = 999})};
    const R added = spec.withKey(stale, NK::port);
    EXPECT_EQ(added.keys, NtpOverrideKeys({NK::port}));
    EXPECT_EQ(added.model.port(), 123);
    EXPECT_EQ(added.model.server(), u("old.example")); // other values untouched

    // Over the whole test the port goes from 999 to 123, then to 4123, and back to 123 when its
    // key goes.
    const R edited = spec.withValue(added, NK::port, qint64(4123));
    // Removing a key has to reset its value as well as take it out of the key set; otherwise 4123
    // would stay hidden in the model while the key is off.
    const R removed = spec.withoutKeys(edited, {NK::port});
    EXPECT_TRUE(removed.keys.isEmpty());
    EXPECT_EQ(removed.model.port(), 123);
    EXPECT_EQ(spec.withKey(removed, NK::port).model.port(), 123);
}

TEST_F(OverrideSpecTest, OnAProfileAnEmptyTextOrListSwitchesItsKeyOff) {
    // The editor addresses its rows by text key and writes through the store, so the results are
    // read from held and not from a returned record, as the spec's own methods would give.
    auto editor = ntpOverrideEditor(store());
    editor->add(u("server"));
    editor->add(u("enable"));
    editor->write(u("server"), u("time.example"));
    EXPECT_EQ(held.ntp().server(), u("time.example"));
    // Writing an empty server does the work of a removal: the key leaves the set and the value
    // falls back to the default, while enable, which was not written, stays on.
    editor->write(u("server"), u(""));
    EXPECT_EQ(held.ntpOverrideKeys(), NtpOverrideKeys({NK::enable}));
    EXPECT_EQ(held.ntp().server(), Ntp().server());

    auto sniffer = snifferOverrideEditor(store());
    sniffer->add(u("force-domain"));
    sniffer->add(u("sniff.TLS"));
    sniffer->write(u("force-domain"), QStringList{u("a.example")});
    // A protocol row holds a whole SnifferConfig, and sniffValue wraps it in the variant that the
    // row writes.
    sniffer->write(u("sniff.TLS"), sniffValue(SnifferConfig().copyWith({.ports = {u("443")}})));
    EXPECT_EQ(held.sniffer().sniffOf(SK::sniffTls).ports(), QStringList{u("443")});
    // An emptied domain list behaves like the emptied server text above, so force-domain is
    // missing from the keys expected at the end.
    sniffer->write(u("force-domain"), QStringList());
    // A protocol is not a value field: emptying its ports keeps it on.
    sniffer->write(u("sniff.TLS"), sniffValue(SnifferConfig()));
    EXPECT_EQ(held.snifferOverrideKeys(), SnifferOverrideKeys({SK::sniffTls}));
    // The NTP section was not touched by the sniffer's writes.
    EXPECT_EQ(held.ntpOverrideKeys(), NtpOverrideKeys({NK::enable}));
}

TEST_F(OverrideSpecTest, KeysOutsideTheOfferedOnesAreNeitherShownNorCounted) {
    NtpOverrideSpec spec = ntpOverrideSpec(store());
    // Narrows the spec to two offered keys, which leaves port as a key that a record may hold but
    // this spec does not offer.
    spec.values = {NK::enable, NK::server};
    const NtpOverrideSpec::Record record{{NK::port}, Ntp()};
    // The record does have port on, yet it counts as empty because none of the offered keys is on.
    EXPECT_TRUE(spec.isEmpty(record));
    EXPECT_TRUE(spec.canAdd(record));
    const auto both = spec.withKey(spec.withKey(record, NK::server), NK::enable);
    // With both offered keys on there is nothing left to add, whatever other keys the record
    // holds.
    EXPECT_FALSE(spec.canAdd(both));
    // Port has to survive edits made through a spec that does not offer it; dropping it here would
    // lose an override the user was never shown.
    EXPECT_EQ(spec.withoutKeys(both, {NK::server}).keys, NtpOverrideKeys({NK::port, NK::enable}));
}

TEST_F(OverrideSpecTest, SectionsAndFootersFollowTheKeysOrder) {
    const SnifferOverrideSpec sniffer = snifferOverrideSpec(store());
    // Protocol and option keys are passed in mixed order. They are expected in two groups, and
    // within Protocols QUIC stays before HTTP, as in the argument.
    const auto sections = sniffer.sectionsOf({SK::sniffQuic, SK::enable, SK::sniffHttp, SK::skipDomain});
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].first, u("Protocols"));
    EXPECT_EQ(sections[0].second, QList<SK>({SK::sniffQuic, SK::sniffHttp}));
    EXPECT_EQ(sections[1].first, u("Options"));
    EXPECT_EQ(sniffer.label(SK::sniffHttp), u("HTTP"));

    const NtpOverrideSpec ntp = ntpOverrideSpec(store());
    // The notes of the given keys are joined by a line break in the order of the keys. A key
    // without a note adds nothing, so server alone gives an empty footer.
    EXPECT_EQ(ntp.footerOf({NK::enable, NK::writeToSystem}),
              u("NTP takes the time from an NTP server instead of the system clock.\n"
                "Write to system also sets the system clock; Android ignores it."));
    EXPECT_EQ(ntp.footerOf({NK::server}), QString());
}

TEST_F(OverrideSpecTest, RowsCheckWhatIsTyped) {
    // The three keys are on before the editor is asked for its schema, so their rows can be found
    // in it by key.
    held = held.copyWith({.ntpOverrideKeys = NtpOverrideKeys({NK::server, NK::port, NK::interval})});
    auto editor = ntpOverrideEditor(store());
    const forms::FormSchema schema = editor->schema();
    // A form with no values and no locks, so the checks below can judge nothing but the value
    // passed to them.
    struct NoForm : forms::FormView {
        QVariant valueOf(const QString &) const override { return {}; }
        bool lockedOf(const QString &) const override { return false; }
    } form;
    const auto problem = [&](const char *key, const QVariant &given) {
        for (const forms::FieldSpec &field : schema.fields)
            if (field.key == u(key)) {
                // The typed text goes through the field's normaliser before the check, since the
                // check expects the normalised value. Both functions are optional, and a field
                // without a check counts as valid.
                const QVariant value = field.normalise ? field.normalise(given) : given;
                return field.validate ? field.validate(value, form).value_or(QString()) : QString();
            }
        // A text that no case expects, so a row missing from the schema fails the test instead of
        // passing as valid.
        return u("no field");
    };
    struct Case {
        const char *key, *typed, *problem;
    } cases[] = {
        {"port", "0", "Port must be between 1 and 65535"},
        {"port", "65536", "Port must be between 1 and 65535"},
        {"port", "12a", "Port must be a number"},
        {"port", "65535", ""},
        {"port", "", ""}, // a profile switches the key off instead
        {"interval", "0", "Sync interval (minutes) must be between 1 and 2147483647"},
        {"server", "a..example", "Enter a domain or an IP address"},
        {"server", "fd00::1", ""},
        {"server", "", ""},
    };
    // The port cases stand on both edges of the range: 0 and 65536 fail, 65535 passes. An empty
    // text is no error for the port or the server, because on a profile it switches the key off.
    for (const Case &c : cases)
        EXPECT_EQ(problem(c.key, u(c.typed)), u(c.problem)) << c.key << " " << c.typed;
    // The first label has 64 characters, one more than a DNS label may have, so the name is
    // refused although each character in it is allowed.
    const QString longLabel = QString(64, u'a') + u(".example");
    EXPECT_EQ(problem("server", longLabel), u("Enter a domain or an IP address"));

    EXPECT_EQ(sniffPortsText({}), u("Default"));
    EXPECT_EQ(sniffPortsText({u("443")}), u("1 item"));
    EXPECT_EQ(sniffDestinationLabel(QVariant()), u("Default"));
    // The round trip through the variant must keep an unset override destination unset; turning it
    // into false would make a value out of "Default".
    EXPECT_FALSE(sniffConfigOf(sniffValue(SnifferConfig())).overrideDest().has_value());
}

TEST_F(OverrideSpecTest, AQuickEditSwitchesOnWhatItNamesAndOffWhatItDrops) {
    const NtpOverrideSpec spec = ntpOverrideSpec(store());
    using R = NtpOverrideSpec::Record;
    // Keys come out in the enumeration's order whatever the order of adding.
    const R record = spec.withValue(spec.withKey(spec.withKey(R{}, NK::port), NK::enable), NK::enable, true);
    // The text as first shown is kept because applyQuickEdit needs it next to the edited text: a
    // key found in the first and gone from the second was dropped by the user.
    const QString initial = spec.quickEditText(record);
    EXPECT_EQ(initial, u("enable: true\nport: 123\n"));

    struct Case {
        const char *name, *text;
        NtpOverrideKeys keys;
        qint64 port;
    } cases[] = {
        {"unchanged text", "enable: true\nport: 123\n", {NK::enable, NK::port}, 123},
        {"a new line", "enable: true\nport: 123\ninterval: 5\n", {NK::enable, NK::port, NK::interval}, 123},
        {"a deleted line", "enable: true\n", {NK::enable}, 123},
        {"a changed value", "port: 9123\nenable: true\n", {NK::port, NK::enable}, 9123},
        {"everything cleared", "", {}, 123},
        {"loose YAML mended", "port:9123\nenable: true\n", {NK::port, NK::enable}, 9123},
    };
    // Each case starts again from the same record, so no edit builds on the one before. In
    // "everything cleared" both shown keys go off, and the port would read 123 even if it had been
    // changed, since a dropped key gets its default back.
    for (const Case &c : cases) {
        // In the mended case "port:9123" lacks the blank after the colon, which YAML needs to see
        // a key and a value. It is still expected to switch port on with 9123.
        const R applied = spec.applyQuickEdit(record, initial, u(c.text));
        EXPECT_EQ(applied.keys, c.keys) << c.name;
        EXPECT_EQ(applied.model.port(), c.port) << c.name;
    }
    // A key on with an empty value (never shown) stays on; an emptied
    // shown key goes off.
    const R withEmpty = R{record.keys.inserted(NK::dialerProxy), record.model};
    // The initial text names enable and port but not dialerProxy, so clearing it takes away those
    // two and leaves the key that the user could not see.
    EXPECT_EQ(spec.applyQuickEdit(withEmpty, initial, u("")).keys, NtpOverrideKeys({NK::dialerProxy}));
    const SnifferOverrideSpec sniffer = snifferOverrideSpec(store());
    using S = SnifferOverrideSpec::Record;
    const S shown = sniffer.withValue(sniffer.withKey(S{}, SK::skipDomain), SK::skipDomain, QStringList{u("a")});
    const QString shownText = sniffer.quickEditText(shown);
    // The same empty list means two things. Here skip-domain was shown with one entry, so emptying
    // it switches the key off; in the next check force-domain was not shown before, so naming it
    // switches it on even without entries.
    EXPECT_TRUE(sniffer.applyQuickEdit(shown, shownText, u("skip-domain: []\n")).keys.isEmpty());
    EXPECT_EQ(sniffer.applyQuickEdit(S{}, u(""), u("force-domain: []\n")).keys, SnifferOverrideKeys({SK::forceDomain}));
    // Protocols stand nested under "sniff".
    const S http = sniffer.withValue(sniffer.withKey(S{}, SK::sniffHttp), SK::sniffHttp,
                                     sniffValue(SnifferConfig().copyWith({.ports = {u("80")}})));
    EXPECT_TRUE(sniffer.quickEditText(http).startsWith(u("sniff:\n  HTTP:")));
}

TEST_F(OverrideSpecTest, AQuickEditThatCannotBeReadWritesNothing) {
    auto ntp = ntpOverrideEditor(store());
    auto sniffer = snifferOverrideEditor(store());
    ntp->add(u("enable"));
    // Taken after enable is switched on, so that a failed edit which cleared the overrides would
    // show up as a difference too.
    const ProfileOverrides before = held;
    // A billion-laughs text: each level multiplies the copies by ten.
    QString bomb = u("a: &a [x, x, x, x, x, x, x, x, x, x]\n");
    // Nine levels, a to i, of ten entries each: a stands for 10 values, b for 100, and i for 10 to
    // the ninth, a billion, from a text of nine lines. The reader has to stop on the expanded
    // size, since the length of the text gives no warning.
    for (char level = 'b'; level <= 'i'; ++level)
        bomb += QString::fromLatin1("%1: &%1 [*%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2, *%2]\n")
                    .arg(QChar(level), QChar(level - 1));
    QString deep = u("enable: ");
    // Here the depth is the problem and not the number of values: 600 lists inside one another. It
    // must end in the same message as the expansion above.
    deep += QString(600, u'[') + QString(600, u']');
    // The table borrows the editors; ntp and sniffer above own them and outlive the loop.
    struct Case {
        OverrideEditor *editor;
        QString text;
        const char *message;
    } cases[] = {
        {ntp.get(), u("what: 1\n"), "Unknown NTP key: what"},
        {ntp.get(), u("- enable\n"), "The override must be a map of NTP keys"},
        {sniffer.get(), u("sniff: 1\n"), "sniff must be a map"},
        {ntp.get(), bomb, "The YAML expands past what can be read"},
        {ntp.get(), deep, "The YAML expands past what can be read"},
    };
    for (const Case &c : cases) {
        // Read anew for each case, as the screen would when the quick edit is opened, so that the
        // edit is compared with the text of its own editor.
        const QString initial = c.editor->quickEditText();
        EXPECT_TRUE(c.editor->applyQuickEdit(initial, c.text).contains(u(c.message))) << c.message;
        // An error message alone is not enough: the overrides must equal the snapshot after each
        // refused text, with no part of the edit written.
        EXPECT_EQ(held, before) << c.message;
    }
}

} // namespace
} // namespace veltrin::settings_views::override_test
