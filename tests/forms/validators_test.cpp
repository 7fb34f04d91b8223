// The settings editors' validators over tables of texts: valid, refused,
// and the edges (lengths, port bounds, leading zeros, brackets).
#include "veltrin/forms/validators.h"
#include "veltrin/l10n/app_localizations.h"

#include <gtest/gtest.h>

using namespace veltrin;
using namespace veltrin::forms;

namespace {

// One row of the tables below. A validator returns a message for a refused text and nullopt for a
// valid one, so "valid" is compared with the absence of a message.
struct Case {
    const char *text;
    bool valid;
};

// English is loaded once for the whole suite, because the refusals are compared with literal
// English messages.
class ValidatorCases : public ::testing::Test {
protected:
    static void SetUpTestSuite() { AppLocalizations::load(l10n::AppLocale(QStringLiteral("en"))); }
    static const AppLocalizations &texts() { return currentAppLocalizations(); }
};

QString repeated(const char *piece, int times) { return QString::fromLatin1(piece).repeated(times); }

} // namespace

TEST_F(ValidatorCases, Hosts) {
    // A name's labels may not be empty or start or end with a hyphen, which also rules out a
    // trailing dot. "1.2.3" is refused as an incomplete IPv4 address, while "123" has no dot and
    // passes as a name.
    const Case cases[] = {
        {"example.com", true},
        {"a.b-c.d_e", true},
        {"localhost", true},
        {"::1", true},
        {"fe80::1%eth0", true},
        {"1.2.3.4", true},
        {"255.255.255.255", true},
        {"", false},
        {"a..b", false},
        {"-a.com", false},
        {"a-.com", false},
        {"example.com.", false},
        {".example.com", false},
        {"a b.com", false},
        {"::1::2", false},
        // Dotted numbers are IPv4 addresses, without leading zeros.
        {"01.2.3.4", false},
        {"1.2.3.04", false},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"123", true},
    };
    for (const Case &c : cases) {
        const ValidationMessage message = validateHost(QString::fromLatin1(c.text), texts());
        EXPECT_EQ(!message.has_value(), c.valid) << c.text;
        // EXPECT_EQ does not end the test on failure, so the message is read only when there is
        // one; dereferencing an empty optional is undefined.
        if (message) {
            EXPECT_EQ(*message, QStringLiteral("Enter a domain or an IP address"));
        }
    }
    // A missing value is refused just like the empty text.
    EXPECT_TRUE(validateHost(std::nullopt, texts()).has_value());
    // 253 characters at most: four labels of 63 and one of 1 (253), then 254.
    const QString label63 = repeated("a", 63);
    // Three labels of 63, one of 61 and three dots: 189 + 61 + 3 = 253.
    const QString at253 = QStringList{label63, label63, label63, repeated("b", 61)}.join(u'.');
    ASSERT_EQ(at253.size(), 253);
    EXPECT_FALSE(validateHost(at253, texts()).has_value());
    // The last label grows only to 62, still within the label limit, so it is the total of 254
    // that is refused.
    EXPECT_TRUE(validateHost(at253 + u'c', texts()).has_value());
    // The reverse case: 68 characters in total is short enough, but a label of 64 is one too long.
    EXPECT_TRUE(validateHost(repeated("a", 64) + QStringLiteral(".com"), texts()).has_value());
}

TEST_F(ValidatorCases, ListenAddresses) {
    // The host may be left out, as in ":53", but empty brackets are refused. An IPv6 address needs
    // brackets, since "::1:53" does not show where the port starts, and brackets take nothing but
    // IPv6. The port runs from 1 to 65535, so 0 is refused here although the port ranges below
    // accept it.
    const Case cases[] = {
        {":53", true},           {"0.0.0.0:1053", true},    {"[::1]:53", true},
        {"localhost:53", true},  {"127.0.0.1:65535", true}, {"::1:53", false},
        {"0.0.0.0", false},      {"0.0.0.0:0", false},      {"0.0.0.0:65536", false},
        {"0.0.0.0:", false},     {"[]:53", false},          {"[1.2.3.4]:53", false},
        {"a..b:53", false},      {"host:123456", false},    {"host:5a", false},
        {"010.0.0.1:53", false},
    };
    for (const Case &c : cases) {
        const ValidationMessage message = validateListenAddress(QString::fromLatin1(c.text), texts());
        EXPECT_EQ(!message.has_value(), c.valid) << c.text;
        if (message) {
            EXPECT_EQ(*message, QStringLiteral("Enter an address and port such as 0.0.0.0:1053"));
        }
    }
}

TEST_F(ValidatorCases, CidrsAndMatchers) {
    // The prefix length is required, has no leading zero and ends at 32 for IPv4 and 128 for IPv6.
    // A zone such as "%1" is refused here, though a host may carry one.
    const Case cidrs[] = {
        {"192.168.0.0/16", true},
        {"0.0.0.0/0", true},
        {"::/0", true},
        {"fe80::/10", true},
        {"10.0.0.0/33", false},
        {"10.0.0.0", false},
        {"010.0.0.0/8", false},
        {"10.0.0.0/08", false},
        {"::/129", false},
        {"fe80::1%1/64", false},
        {"", false},
    };
    for (const Case &c : cidrs) {
        const ValidationMessage message = validateCidr(QString::fromLatin1(c.text), texts());
        EXPECT_EQ(!message.has_value(), c.valid) << c.text;
        if (message) {
            EXPECT_EQ(*message, QStringLiteral("Enter an IP range in CIDR form such as 192.168.0.0/16"));
        }
    }
    // A matcher is either a "geoip:" or "rule-set:" prefix in any case followed by a name, or a
    // CIDR range; a bare address without a prefix length is neither.
    const Case matchers[] = {
        {"GEOIP:CN", true},   {"geoip:private", true}, {"rule-set:lan", true}, {"Rule-Set:x", true},
        {"10.0.0.0/8", true}, {"geo:cn", false},       {"10.0.0.1", false},
    };
    for (const Case &c : matchers)
        EXPECT_EQ(!validateIpMatcher(QString::fromLatin1(c.text), texts()).has_value(), c.valid) << c.text;
}

TEST_F(ValidatorCases, PortRanges) {
    // Each bound is checked on its own against 0 to 65535, and their order does not matter:
    // "9000-8000" passes, while "1-65536" fails on its second bound. Blanks are not trimmed, so "
    // 80" is refused.
    const Case cases[] = {
        {"443", true},    {"0", true},        {"65535", true},  {"8000-9000", true}, {"9000-8000", true},
        {"65536", false}, {"1-65536", false}, {"8000-", false}, {"1-2-3", false},    {"123456", false},
        {"", false},      {" 80", false},     {"-80", false},
    };
    for (const Case &c : cases) {
        const ValidationMessage message = validatePortRange(QString::fromLatin1(c.text), texts());
        EXPECT_EQ(!message.has_value(), c.valid) << c.text;
        if (message) {
            EXPECT_EQ(*message, QStringLiteral("Enter a port or a range such as 443 or 8000-9000"));
        }
    }
    EXPECT_TRUE(validatePortRange(std::nullopt, texts()).has_value());
}
