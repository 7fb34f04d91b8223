#pragma once

// Checks that every per-language catalogue test makes in the same way:
// reading texts and patterns, placeholders, exact texts and calls, texts that
// share a value, and names that stay as English writes them. What a language
// demands of its own wording stays in that language's test.
#include "l10n_fixture.h"

#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>

namespace veltrin::test {

// A key and the text it must read as.
struct KeyText {
    const char *key;
    const char *text;
};

// A message function called with these arguments reads `expected`.
struct CallText {
    const char *key;
    QVariantList args;
    const char *expected;
};

// A text the application produced and what it must read.
struct ActualText {
    QString actual;
    const char *expected;
};

inline QString form(const l10n::CatalogueEntry &e, l10n::PluralCategory c) { return e.forms[int(c)].toString(); }

// The one pattern of an entry: its template with the "other" form in the
// plural slot.
inline QString patternOf(const l10n::CatalogueEntry &e) {
    QString pattern = e.text.toString();
    if (e.pluralArg >= 0)
        pattern.replace(QStringLiteral("{plural}"), e.forms[int(l10n::PluralCategory::other)].toString());
    return pattern;
}

// A pattern with {0}, {1}, ... replaced by the arguments as the catalogue
// shows them.
inline QString fill(QString pattern, const QVariantList &args) {
    for (int i = 0; i < args.size(); ++i)
        pattern.replace(QStringLiteral("{%1}").arg(i), l10n::argumentText(args[i]));
    return pattern;
}

// The template of a key; throws when the catalogue lacks the key.
inline QString textOf(const l10n::MessageLookup &c, const char *key) {
    const l10n::CatalogueEntry *e = c.find(QString::fromLatin1(key));
    if (!e)
        throw std::runtime_error(std::string("no key ") + key);
    return e->text.toString();
}

// The template and forms of an entry, one per line; `endLast` ends the last
// line too.
inline QString joined(const l10n::CatalogueEntry &e, bool endLast = true) {
    QStringList parts;
    for (QStringView t : textsOf(e))
        parts.append(t.toString());
    QString out = parts.join(QLatin1Char('\n'));
    if (endLast)
        out += QLatin1Char('\n');
    return out;
}

// Argument indexes named by {0}, {1}, ... in one text.
inline QSet<int> placeholdersIn(QStringView text) {
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\d+)\\}"));
    QSet<int> used;
    for (const auto &m : placeholder.globalMatch(text.toString()))
        used.insert(m.captured(1).toInt());
    return used;
}

// Argument indexes named in any text of an entry.
inline QSet<int> placeholdersOf(const l10n::CatalogueEntry &e) {
    QSet<int> used;
    for (QStringView text : textsOf(e))
        used |= placeholdersIn(text);
    return used;
}

// Groups of keys as one sorted, readable text: "a=b, c=d".
inline std::string listed(const QList<QStringList> &groups) {
    QStringList out;
    for (const QStringList &g : groups)
        out.append(g.join(QLatin1Char('=')));
    out.sort();
    return out.join(QStringLiteral(", ")).toStdString();
}

inline std::string listed(QStringList keys) {
    keys.sort();
    return keys.join(QStringLiteral(", ")).toStdString();
}

inline std::string listed(const QSet<QString> &keys) { return listed(QStringList(keys.begin(), keys.end())); }

// The keys of the fixed texts grouped by text, in the order of the texts;
// `fixed` counts the fixed texts.
inline QMap<QString, QStringList> keysByFixedText(const l10n::MessageLookup &c, int &fixed) {
    QMap<QString, QStringList> byText;
    fixed = 0;
    for (int i = 0; i < c.size(); ++i) {
        const l10n::CatalogueEntry &e = c.at(i);
        if (e.isFunction())
            continue;
        ++fixed;
        byText[e.text.toString()].append(e.key.toString());
    }
    return byText;
}

// The groups of more than one key that share a text.
inline QList<QStringList> sharedGroups(const QMap<QString, QStringList> &byText) {
    QList<QStringList> shared;
    for (const QStringList &keys : byText) {
        if (keys.size() > 1)
            shared.append(keys);
    }
    return shared;
}

// Each key is a fixed text of the catalogue and reads exactly as given.
template <class Texts> void expectFixedTexts(const l10n::MessageLookup &c, const Texts &texts) {
    for (const KeyText &t : texts) {
        const l10n::CatalogueEntry *e = c.find(QString::fromLatin1(t.key));
        ASSERT_NE(e, nullptr) << t.key;
        EXPECT_FALSE(e->isFunction()) << t.key;
        EXPECT_EQ(e->text.toString().toStdString(), t.text) << t.key;
    }
}

// Each call reads exactly as given; `covered` collects the keys called.
template <class Calls>
void expectCallsRead(const l10n::MessageLookup &c, const QString &locale, const Calls &calls, QSet<QString> &covered) {
    for (const CallText &t : calls) {
        covered.insert(QString::fromLatin1(t.key));
        const std::optional<QString> text = c.call(QString::fromLatin1(t.key), t.args, locale);
        ASSERT_TRUE(text.has_value()) << t.key;
        EXPECT_EQ(text->toStdString(), t.expected) << t.key;
    }
}

// Each pattern, filled with sample arguments for the counts 0, 1, 2 and 5,
// is what the function gives: the same pattern for every count.
template <class Patterns>
void expectPatternsForEveryCount(const l10n::MessageLookup &c, const Patterns &patterns, QSet<QString> &covered) {
    const QString locale = c.localeName();
    for (const KeyText &p : patterns) {
        const QString key = QString::fromLatin1(p.key);
        covered.insert(key);
        const l10n::CatalogueEntry *e = c.find(key);
        ASSERT_NE(e, nullptr) << p.key;
        for (int count : {0, 1, 2, 5}) {
            const QVariantList args = sampleArguments(*e, count);
            EXPECT_EQ(c.call(key, args, locale)->toStdString(), fill(QString::fromUtf8(p.text), args).toStdString())
                << p.key;
        }
    }
}

template <class Texts> void expectActualTexts(const Texts &texts) {
    for (const ActualText &t : texts)
        EXPECT_EQ(t.actual.toStdString(), t.expected);
}

// Product names and technical tokens that the Japanese and Korean catalogues
// keep in Latin letters.
inline const char *const kLatinNames[] = {"Orbelith",
                                          "VeltrinCore.exe",
                                          "Windows",
                                          "AppLocker",
                                          "GitHub",
                                          "Mihomo",
                                          "TUN",
                                          "DNS",
                                          "VPN",
                                          "HWID",
                                          "WebDAV",
                                          "SSID",
                                          "Fake-IP",
                                          "SUB-RULE",
                                          "SUB_RULE",
                                          "MATCH",
                                          "YAML",
                                          "HTTP",
                                          "URL",
                                          "Android",
                                          "Linux",
                                          "ipinfo.io",
                                          "IPv6",
                                          "IPv4",
                                          "TCP",
                                          "UDP",
                                          "QUIC",
                                          "STUN",
                                          "ICMP",
                                          "NTP",
                                          "LAN",
                                          "Wi-Fi",
                                          "QR",
                                          "gvisor",
                                          "DSCP",
                                          "CIDR",
                                          "GeoIP",
                                          "Geosite",
                                          "ASN",
                                          "Logcat",
                                          "TLS",
                                          "BitTorrent",
                                          "any:53",
                                          "0.0.0.0:1053",
                                          "DOMAIN,example.com,DIRECT",
                                          "rule-providers",
                                          "IP-CIDR6"};

// Each name appears in the translation of every key at least as often as in
// English, and English uses it somewhere.
template <class Names>
void expectNamesKept(const l10n::MessageLookup &en, const l10n::MessageLookup &c, const Names &names) {
    for (const char *raw : names) {
        const QString name = QString::fromLatin1(raw);
        int seen = 0;
        for (int i = 0; i < en.size(); ++i) {
            const int english = int(patternOf(en.at(i)).count(name));
            seen += english;
            EXPECT_GE(patternOf(c.at(i)).count(name), english)
                << raw << " in " << en.at(i).key.toString().toStdString();
        }
        EXPECT_GT(seen, 0) << raw;
    }
}

} // namespace veltrin::test
