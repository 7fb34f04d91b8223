#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <unordered_map>
#include <variant>

namespace veltrin {

// Small text operations shared by many screens and services. All are pure
// (apart from the random generators) and safe on any thread.

// The one notion of a blank for text that users paste or type: Unicode
// white space and the byte-order mark U+FEFF, which comes along with text
// pasted from files.
bool isBlank(QChar c);
// The text without leading and trailing blanks.
QString trimBlanks(QStringView text);

// The bytes as UTF-8 text, or nothing when they are not valid UTF-8 (a
// malformed or truncated sequence anywhere).
std::optional<QString> strictUtf8(const QByteArray &bytes);

// The text as a web URL (scheme http, https or ftp, compared ignoring case,
// and a non-empty host), else nothing. A user name or password holding a
// bare "@" is accepted: every "@" before the last one of the authority is
// read as "%40".
std::optional<QUrl> webUri(const QString &text);
bool isUrl(const QString &text);

// The proxy share-link schemes ("vmess", "ss", "trojan", ...).
const QStringList &shareLinkSchemes();
// One share link: "<scheme>://<rest>" on a single line, the scheme one of
// shareLinkSchemes() (ignoring case) and the rest not empty.
bool isShareLink(const QString &text);

// The last non-empty path segment of the text read as a URL; "" when none.
QString urlFileName(const QString &text);
// The text before the last "."; unchanged without one or when the only one
// is the first character (".bashrc").
QString fileStem(const QString &text);
// Data URLs: whether the media type is image/svg+xml. Otherwise whether the
// URL's path (the whole text when it is no URL) ends with ".svg", any case.
bool isSvg(const QString &text);
// MD5 of the UTF-8 bytes, 32 lower-case hexadecimal digits.
QString toMd5(const QString &text);
// The first n UTF-16 units, or the whole text. A cut never splits a
// surrogate pair: the lone high half is left out too.
QString take(const QString &text, qsizetype n);
// Split at runs of ",", " " and ";" (empty entries dropped): the list when
// it has two or more entries, else the unchanged text.
std::variant<QStringList, QString> splitByMultipleSeparators(const QString &text);

// The two letters of the first flag emoji (a pair of regional-indicator
// symbols) in the text; nothing without a flag.
std::optional<QString> flagCountryCode(const QString &text);
// "us" or "US" becomes the flag of that country; any other text stays.
QString countryFlagEmoji(const QString &text);
// The text without a flag emoji (and the blanks after it) at its start.
QString withoutLeadingFlag(const QString &text);

// The bytes of the Base64 data after the first "base64," up to the end of
// its line; nothing when there is none, it is empty or it does not decode
// (the latter logged at debug level).
std::optional<QByteArray> getBase64(const QString &text);

// Text from outside (a subscription's title, a file name it sends) made fit
// to stand as a label: control characters and path separators dropped, the
// ends trimmed.
QString plainLabel(const QString &text);

// The receiver trimmed when present and not blank; else the first present,
// non-blank candidate, trimmed; else "".
QString takeFirstValid(const std::optional<QString> &text, const QList<std::optional<QString>> &candidates);

// A label the predicate does not refuse: the trimmed label (or the fallback
// when it is blank), at most 64 characters; when taken, a counter "(n)" is
// appended without a space, continuing from a counter the label already
// ends with, the label cut so that the whole stays within 64 characters.
QString uniqueLabelFor(const QString &label, const QString &fallback,
                       const std::function<bool(const QString &)> &isTaken);

// n characters from [a-zA-Z0-9], drawn with the secure random generator;
// "" when n <= 0.
QString generateRandomSecret(int n);
// The same over a source of random bytes: a byte picks a character only
// below 248 (the largest multiple of 62 in a byte), others are drawn
// again, so every character is equally likely (a byte taken modulo 62, or
// a scaled word, favours the first characters).
QString generateRandomSecret(int n, const std::function<quint8()> &randomByte);
// A test text of 20..200 characters, each an ASCII letter or digit or a CJK
// ideograph (U+4E00..U+9FA5) with equal chance (not secure).
QString generateRandomString();

// What the user typed into a search field: lower-cased terms split at
// whitespace. An item matches when every term occurs in its fields.
class SearchQuery {
public:
    using Fields = QList<std::optional<QString>>;

    explicit SearchQuery(const QString &query = {});

    const QStringList &terms() const { return terms_; }
    bool isNotEmpty() const { return !terms_.isEmpty(); }

    // The present fields joined by a line feed, lower-cased.
    static QString textOf(const Fields &fields);
    // Whether every term occurs in the (lower-cased) text.
    bool matchesText(const QString &lowerText) const;
    bool matches(const Fields &fields) const { return terms_.isEmpty() || matchesText(textOf(fields)); }

private:
    QStringList terms_;
};

// Search texts of shared items, by item identity; items are held weakly,
// so a cache outliving its items never keeps them alive. Event-loop only.
class SearchTextCache {
public:
    template <typename T, typename Make> QString textFor(const std::shared_ptr<T> &item, Make make) {
        const void *key = item.get();
        auto found = entries_.find(key);
        if (found != entries_.end() && !found->second.owner.expired())
            return found->second.text;
        if (entries_.size() >= 2 * lastLive_ + 64)
            purge();
        QString text = make();
        entries_[key] = Entry{std::weak_ptr<const void>(item), text};
        return text;
    }

    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        std::weak_ptr<const void> owner;
        QString text;
    };
    void purge() {
        std::erase_if(entries_, [](const auto &entry) { return entry.second.owner.expired(); });
        lastLive_ = entries_.size();
    }

    std::unordered_map<const void *, Entry> entries_;
    std::size_t lastLive_ = 0;
};

namespace detail {
template <typename> struct IsSharedPtr : std::false_type {};
template <typename T> struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
} // namespace detail

// The items whose fields match, filtered lazily; every item passes when the
// query has no terms. `fieldsOf(item)` gives SearchQuery::Fields.
template <std::ranges::viewable_range R, typename FieldsOf>
auto whereMatches(R &&items, SearchQuery query, FieldsOf fieldsOf) {
    return std::views::filter(std::forward<R>(items), [query = std::move(query), fieldsOf = std::move(fieldsOf)](
                                                          const auto &item) { return query.matches(fieldsOf(item)); });
}

// The same, reusing the search text of items held by shared_ptr from
// `texts` (other items compute it each time).
template <std::ranges::viewable_range R, typename FieldsOf>
auto whereMatches(R &&items, SearchQuery query, FieldsOf fieldsOf, SearchTextCache &texts) {
    return std::views::filter(std::forward<R>(items), [query = std::move(query), fieldsOf = std::move(fieldsOf),
                                                       cache = &texts](const auto &item) {
        if (!query.isNotEmpty())
            return true;
        using Item = std::remove_cvref_t<decltype(item)>;
        if constexpr (detail::IsSharedPtr<Item>::value)
            return query.matchesText(cache->textFor(item, [&] { return SearchQuery::textOf(fieldsOf(item)); }));
        else
            return query.matches(fieldsOf(item));
    });
}

} // namespace veltrin
