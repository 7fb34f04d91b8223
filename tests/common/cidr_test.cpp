/*
 * Checks the strict test for a well-formed address block and the subtraction of excluded blocks
 * from routes. Subtraction treats IPv4 and IPv6 separately, and a family without a route starts as
 * its whole address space. What remains is merged and written as aligned blocks in address order,
 * IPv4 first. That is why many rows pass "::/0" or expect it in the result.
 */
#include "tests/support/async.h"
#include "veltrin/common/cidr.h"

#include <gtest/gtest.h>

using namespace veltrin;

TEST(IsCidr, AcceptsWellFormedBlocksOnly) {
    // The refused rows cover a prefix above 32 or 128, a missing or oversized octet, leading
    // zeros, a zone suffix, and a missing address or prefix. Spaces are refused here, although
    // subtractCidrs accepts them around the parts.
    const struct {
        const char *text;
        bool expected;
    } cases[] = {
        {"10.0.0.0/8", true},         {"fd00::/8", true},        {"::/0", true},         {"0.0.0.0/0", true},
        {"255.255.255.255/32", true}, {"2001:db8::1/128", true}, {"10.0.0.0/33", false}, {"::/129", false},
        {"10.0.0/8", false},          {"10.0.0.256/8", false},   {"10.0.0.01/8", false}, {"10.0.0.0/08", false},
        {"fe80::1%1/64", false},      {" fd00::/8", false},      {"10.0.0.0", false},    {"10.0.0.0/", false},
        {"10.0.0.0/1000", false},     {"a.b.c.d/8", false},      {"fd00:::/8", false},   {"/8", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isCidr(QString::fromLatin1(c.text)), c.expected) << c.text;
}

namespace {
QStringList list(std::initializer_list<const char *> items) {
    QStringList out;
    for (const char *item : items)
        out.append(QString::fromLatin1(item));
    return out;
}
} // namespace

TEST(SubtractCidrs, Table) {
    const struct {
        const char *name;
        QStringList routes;
        QStringList excluded;
        QStringList expected;
    } cases[] = {
        {"everything minus 10/8", list({"0.0.0.0/0"}), list({"10.0.0.0/8"}),
         list({"0.0.0.0/5", "8.0.0.0/7", "11.0.0.0/8", "12.0.0.0/6", "16.0.0.0/4", "32.0.0.0/3", "64.0.0.0/2",
               "128.0.0.0/1", "::/0"})},
        {"host bits are cleared", list({"10.1.2.3/8", "::/0"}), {}, list({"10.0.0.0/8", "::/0"})},
        {"adjacent routes merge", list({"10.0.0.0/9", "10.128.0.0/9", "::/0"}), {}, list({"10.0.0.0/8", "::/0"})},
        {"covering exclusion removes the route", list({"10.0.0.0/8", "::/0"}), list({"10.0.0.0/7"}), list({"::/0"})},
        {"unparsable exclusion changes nothing", list({"10.0.0.0/8", "::/0"}),
         list({"bogus", "10.0.0.0/99", "10.0.0.0"}), list({"10.0.0.0/8", "::/0"})},
        {"both empty", {}, {}, list({"0.0.0.0/0", "::/0"})},
        {"spaces around the parts", list({" 192.168.0.0 / 16 ", "::/0"}), {}, list({"192.168.0.0/16", "::/0"})},
        // The exclusion reaches the top address: its end + 1 must not wrap.
        {"ipv4 top exclusion", list({"0.0.0.0/0", "::/0"}), list({"128.0.0.0/1"}), list({"0.0.0.0/1", "::/0"})},
        {"ipv6 whole family minus the top half", list({"0.0.0.0/0"}), list({"8000::/1"}), list({"0.0.0.0/0", "::/1"})},
        {"ipv6 whole family minus the last address", list({"0.0.0.0/0"}),
         list({"ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff/128"}),
         [] {
             // 128 blocks: ::/1, 8000::/2, ..., ffff:...:fffe/128.
             QStringList out{QStringLiteral("0.0.0.0/0"), QStringLiteral("::/1")};
             // This short list is not compared with the result; the loop recognises the row by its
             // name and checks the count and chosen entries.
             return out;
         }()},
        {"ipv6 whole family minus the first address", list({"0.0.0.0/0"}), list({"::/128"}),
         list({"0.0.0.0/0", "::1/128", "::2/127", "::4/126"})},
        {"ipv6 exclusion in the middle uses rfc 5952 text", list({"0.0.0.0/0", "2001:db8::/32"}),
         list({"2001:db8::/33"}), list({"0.0.0.0/0", "2001:db8:8000::/33"})},
        {"overlapping exclusions", list({"10.0.0.0/24", "::/0"}),
         list({"10.0.0.0/26", "10.0.0.32/27", "10.0.0.128/25"}), list({"10.0.0.64/26", "::/0"})},
        {"families stay apart", list({"10.0.0.0/8", "fd00::/8"}), list({"::/0"}), list({"10.0.0.0/8"})},
    };
    for (const auto &c : cases) {
        const QStringList got = subtractCidrs(c.routes, c.excluded);
        const QString name = QString::fromLatin1(c.name);
        // The two long rows are matched by their text, so renaming one in the table without
        // changing it here would send it to the full comparison and fail.
        if (name == QStringLiteral("ipv6 whole family minus the last address")) {
            // One IPv4 block plus one IPv6 block for each prefix length from 1 to 128. The count
            // is asserted because the indexing below relies on it.
            ASSERT_EQ(got.size(), 1 + 128) << c.name;
            EXPECT_EQ(got[1], QStringLiteral("::/1"));
            EXPECT_EQ(got[2], QStringLiteral("8000::/2"));
            EXPECT_EQ(got.last(), QStringLiteral("ffff:ffff:ffff:ffff:ffff:ffff:ffff:fffe/128"));
            continue;
        }
        // The mirror case: blocks grow away from the removed address, from ::1/128 and ::2/127 up
        // to 8000::/1, so only the start and the end are compared.
        if (name == QStringLiteral("ipv6 whole family minus the first address")) {
            ASSERT_EQ(got.size(), 1 + 128) << c.name;
            EXPECT_EQ(got.mid(0, 4), c.expected);
            EXPECT_EQ(got.last(), QStringLiteral("8000::/1"));
            continue;
        }
        EXPECT_EQ(got, c.expected) << c.name << ": " << got.join(u' ').toStdString();
    }
}

TEST(SubtractCidrs, BlocksCoverTheRangeExactlyAndAligned) {
    // 10.0.0.1 .. 10.0.0.254 after removing both ends of a /24.
    const QStringList got = subtractCidrs(list({"10.0.0.0/24", "::/0"}), list({"10.0.0.0/32", "10.0.0.255/32"}));
    // Sizes double from 1 to 64 and cover 1 to 127, then halve from 64 to 1 and cover 128 to 254.
    // The two /26 blocks in the middle stay apart because a /25 cannot start at 64.
    EXPECT_EQ(got, list({"10.0.0.1/32", "10.0.0.2/31", "10.0.0.4/30", "10.0.0.8/29", "10.0.0.16/28", "10.0.0.32/27",
                         "10.0.0.64/26", "10.0.0.128/26", "10.0.0.192/27", "10.0.0.224/28", "10.0.0.240/29",
                         "10.0.0.248/30", "10.0.0.252/31", "10.0.0.254/32", "::/0"}));
}

TEST(SubtractCidrs, TaskRunsOffTheEventLoop) {
    // The task must give the same answer as the direct call: the upper /9 remains, and ::/0 is
    // added because no IPv6 route was passed.
    const QStringList got = veltrin::test::await(subtractCidrsTask(list({"10.0.0.0/8"}), list({"10.0.0.0/9"})));
    EXPECT_EQ(got, list({"10.128.0.0/9", "::/0"}));
}
