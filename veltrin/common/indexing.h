#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace veltrin {

// Failure of an order-key operation; what() is the exact message.
class OrderKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fractional order keys (base-62 digits, variable-length integer part).
// Rows sorted by key in plain code-unit order are in list order, and a row
// moves between two others by getting a key strictly between theirs.
class Indexing {
public:
    using Key = std::optional<QString>;

    // A key strictly between a and b; an absent bound is open.
    QString generateKeyBetween(const Key &a, const Key &b) const;
    // n ascending keys strictly between a and b; empty when n < 1.
    QList<QString> generateNKeysBetween(const Key &a, const Key &b, int n) const;
    QList<QString> generateNKeys(int n) const { return generateNKeysBetween(std::nullopt, std::nullopt, n); }
};

const Indexing &indexing();

} // namespace veltrin
