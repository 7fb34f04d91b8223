#pragma once

// The machinery behind every enumeration of the application: value names,
// wire names, text forms and the exact texts of reading errors.
//
// Declaring an enumeration (header):
//
//     VELTRIN_ENUM(DnsMode, normal, fakeIp, redirHost, hosts)
//
// declares `enum class DnsMode { normal, fakeIp, redirHost, hosts }` and its
// `EnumMeta`. The table itself lives in a .cpp file, giving the wire names
// that differ from the value names:
//
//     VELTRIN_ENUM_TABLE(DnsMode, wire(DnsMode::fakeIp, "fake-ip"), wire(DnsMode::redirHost, "redir-host"))
//
// An `enum class` declared by hand gets the same metadata with
// VELTRIN_ENUM_META(Name, first, second, ...) (listing every value in order)
// and the same VELTRIN_ENUM_TABLE line.
//
// The machinery sits in the bottom layer so that every area, `common`
// included (LogLevel, InputIssueKind), names its values through tables
// instead of hand-written switches; the application's shared vocabularies
// themselves live in veltrin/enum.

#include <QList>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace veltrin {

// Thrown when a value given to an operation is not acceptable: unknown or
// missing enumeration names, unknown geodata names. `message()` is the exact
// text; `name()` the argument it concerns, when there is one.
class ArgumentError : public std::invalid_argument {
public:
    explicit ArgumentError(const QString &message, const QString &name = {})
        : std::invalid_argument(message.toStdString()), message_(message), name_(name) {}

    const QString &message() const { return message_; }
    const QString &name() const { return name_; }

private:
    QString message_;
    QString name_;
};

// Thrown by operations that have no answer for their input (a proxy-group
// type the application does not know). Carries no message.
class UnimplementedError : public std::logic_error {
public:
    UnimplementedError() : std::logic_error("UnimplementedError") {}
};

// Names of one enumeration, indexed by the values' declaration positions.
struct EnumTable {
    QString enumName;
    QStringList names;
    QStringList wireNames;

    int indexOfWire(QStringView wire) const;
    int indexOfName(QStringView name) const;

    // "A value must be provided. Supported values: a, b"
    QString missingValueMessage() const;
    // "`x` is not one of the supported values: a, b"
    QString unknownValueMessage(const QString &name) const;
};

// Builds a table from the stringified value list of the declaration and the
// wire names that differ; aborts when the list and the count disagree (a
// declaration fault, found by the first test that touches the enumeration).
EnumTable makeEnumTable(const char *enumName, std::string_view valueList, int count,
                        std::initializer_list<std::pair<int, const char *>> wireOverrides);

template <typename E> std::pair<int, const char *> wire(E value, const char *wireName) {
    return {int(value), wireName};
}

// Specialised once per enumeration by VELTRIN_ENUM / VELTRIN_ENUM_META.
template <typename E> struct EnumMeta;

template <typename E>
concept Enumeration = requires {
    EnumMeta<E>::count;
};

template <Enumeration E> const EnumTable &enumTable() { return EnumMeta<E>::table(); }

// The value's name as declared ("fakeIp"); the database stores this.
template <Enumeration E> const QString &enumName(E value) { return enumTable<E>().names.at(int(value)); }

// The value's name in JSON ("fake-ip").
template <Enumeration E> const QString &wireName(E value) { return enumTable<E>().wireNames.at(int(value)); }

// The text form: "DnsMode.fakeIp".
template <Enumeration E> QString toString(E value) {
    const EnumTable &t = enumTable<E>();
    return t.enumName + u'.' + t.names.at(int(value));
}

// Every value in declaration order.
template <Enumeration E> QList<E> enumValues() {
    QList<E> out;
    out.reserve(EnumMeta<E>::count);
    for (int i = 0; i < EnumMeta<E>::count; ++i)
        out.append(E(i));
    return out;
}

template <Enumeration E> std::optional<E> enumFromWire(QStringView wire) {
    const int i = enumTable<E>().indexOfWire(wire);
    return i < 0 ? std::nullopt : std::optional<E>(E(i));
}

template <Enumeration E> std::optional<E> enumFromName(QStringView name) {
    const int i = enumTable<E>().indexOfName(name);
    return i < 0 ? std::nullopt : std::optional<E>(E(i));
}

// Reads a wire name strictly: a missing name or one outside the table throws
// ArgumentError with the exact texts above.
template <Enumeration E> E decodeEnum(const std::optional<QString> &wire) {
    const EnumTable &t = enumTable<E>();
    if (!wire)
        throw ArgumentError(t.missingValueMessage());
    const int i = t.indexOfWire(*wire);
    if (i < 0)
        throw ArgumentError(t.unknownValueMessage(*wire));
    return E(i);
}

} // namespace veltrin

#define VELTRIN_ENUM_META(Name, ...)                                                                                   \
    template <> struct EnumMeta<Name> {                                                                                \
        enum Index { __VA_ARGS__, kCount };                                                                            \
        static constexpr int count = kCount;                                                                           \
        static constexpr std::string_view valueList = #__VA_ARGS__;                                                    \
        static const EnumTable &table();                                                                               \
    };

#define VELTRIN_ENUM(Name, ...)                                                                                        \
    enum class Name { __VA_ARGS__ };                                                                                   \
    VELTRIN_ENUM_META(Name, __VA_ARGS__)

#define VELTRIN_ENUM_TABLE(Name, ...)                                                                                  \
    const EnumTable &EnumMeta<Name>::table() {                                                                         \
        static const EnumTable t =                                                                                     \
            makeEnumTable(#Name, EnumMeta<Name>::valueList, EnumMeta<Name>::count, {__VA_ARGS__});                     \
        return t;                                                                                                      \
    }
