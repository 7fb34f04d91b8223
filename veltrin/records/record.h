#pragma once

// Value records: immutable values with named fields and defaults, deep value
// equality with a matching hash, a text form, copy-with, and (where a record
// is stored or exchanged) a strict JSON reader and an ordered JSON writer.
// Every record is declared once, as a field list; the operations come from it.
//
// ---------------------------------------------------------------- how to
//
// 1. In the header, list the fields in declaration order. `F` declares a
//    field with a default, `R` a required field; options follow the default
//    (each line of the list macro ends in a backslash):
//
//        #define VELTRIN_PROXY_ENTRY_FIELDS(F, R)
//            R(QString, name)
//            F(GroupType, type, GroupType::Selector)
//            F(std::optional<QString>, now, std::nullopt)
//            F(QString, password, {}, field::secret)
//            F(QString, providerName, {}, field::key("provider-name"))
//            F(QStringList, tags, (QStringList{"a", "b"}))
//
//        class ProxyEntry {
//            VELTRIN_RECORD(ProxyEntry, VELTRIN_PROXY_ENTRY_FIELDS)
//            VELTRIN_RECORD_JSON(ProxyEntry)      // only when stored or sent
//        public:
//            bool isSelected() const;            // derived getters, if any
//        };
//
//    A default holding a comma goes in parentheses; a type holding a comma
//    gets an alias first. `std::optional<T>` makes a field optional.
//    Field kinds: QString, qint64 (or int), double, bool, Number, DateTime,
//    Duration, enumerations, other records, QList<T>, OrderedSet<T>,
//    OrderedMap<T> (text keys), Json, and std::optional of any of them. A
//    record with a Json field includes "veltrin/common/json.h".
//
// 2. In the .cpp, inside namespace veltrin:
//
//        VELTRIN_RECORD_IMPL(ProxyEntry, VELTRIN_PROXY_ENTRY_FIELDS)
//        VELTRIN_RECORD_JSON_IMPL(ProxyEntry)
//
//    A record that writes one operation itself (its own text form, say)
//    takes the other pieces of VELTRIN_RECORD_IMPL one by one (see the end
//    of record_impl.h).
//
//    A record that converts older stored forms writes its own fromJson and
//    calls rec::readJson<ProxyEntry>(json) on the converted object (and
//    rec::writeJson(*this) for toJson). A record that is only sent declares
//    just `Json toJson() const;`; a field holding it is written, not read.
//
// 3. Use:
//
//        ProxyEntry e({.name = "HK 01", .now = "auto"});   // named fields
//        e.name();                                         // read-only access
//        e.copyWith({.now = std::nullopt});                // clears `now`
//        e.copyWith({.type = std::nullopt});               // keeps `type`
//        e.copyWith({.tun = Tun::Patch{.enable = true}});  // nested form
//        ProxyEntry::fromJson(json); e.toJson(); e.toString();
//
// Field options (namespace veltrin::field): `key("json-key")` (default: the
// field name), `secret` (masked in the text form), `notWritten` (neither
// written nor read), `omitIfAbsent` (an absent optional field leaves its key
// out instead of writing null), `unknownAsDefault` (an enumeration name
// outside the table reads as the default instead of failing).
//
// Views: the field table also gives each field as a QVariant that QML reads
// (record_view.h: `rec::fieldVariant`, `rec::toVariantMap`), and
// `RecordListModel` (veltrin/bind) shows a list of records with the
// field names as roles; a record needs no Q_GADGET or Q_PROPERTY lines.
//
// Records share their data: copying a record copies one pointer, and a
// record compared with a copy of itself answers at once.

#include "veltrin/common/json_fwd.h"
#include "veltrin/records/values.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

QT_BEGIN_NAMESPACE
class QVariant;
QT_END_NAMESPACE

namespace veltrin {

// A JSON value did not fit the record being read: a required value missing,
// a value of the wrong kind, a number out of range. (Unknown or missing
// enumeration names throw ArgumentError; unparsable dates FormatError.)
// The text names the key path where the reading stopped: "rules[2].payload:
// expected a text, found a number".
class JsonReadError : public std::exception {
public:
    explicit JsonReadError(const QString &text) : text_(text) { update(); }

    const QString &path() const { return path_; }
    const QString &text() const { return text_; }
    QString message() const { return QString::fromStdString(what_); }
    const char *what() const noexcept override { return what_.c_str(); }

    // Readers of enclosing records add their key on the way out.
    void prefixPath(const QString &key) { prefix(key); }
    void prefixIndex(qsizetype index) { prefix(u'[' + QString::number(index) + u']'); }

private:
    void prefix(const QString &step) {
        path_ = path_.isEmpty() || path_.startsWith(u'[') ? step + path_ : step + u'.' + path_;
        update();
    }
    void update() { what_ = (path_.isEmpty() ? text_ : path_ + QStringLiteral(": ") + text_).toStdString(); }

    QString path_;
    QString text_;
    std::string what_;
};

namespace field {

struct Options {
    const char *key = nullptr;
    bool required = false;
    bool secret = false;
    bool notWritten = false;
    bool omitIfAbsent = false;
    bool unknownAsDefault = false;
};

constexpr Options operator|(Options a, const Options &b) {
    if (b.key)
        a.key = b.key;
    a.required |= b.required;
    a.secret |= b.secret;
    a.notWritten |= b.notWritten;
    a.omitIfAbsent |= b.omitIfAbsent;
    a.unknownAsDefault |= b.unknownAsDefault;
    return a;
}

constexpr Options key(const char *jsonKey) {
    Options o;
    o.key = jsonKey;
    return o;
}
inline constexpr Options required{.required = true};
inline constexpr Options secret{.secret = true};
inline constexpr Options notWritten{.notWritten = true};
inline constexpr Options omitIfAbsent{.omitIfAbsent = true};
inline constexpr Options unknownAsDefault{.unknownAsDefault = true};

} // namespace field

namespace rec {

struct Access;

template <typename R> class FieldTable;

struct KindOps;

// One field's value as a QVariant QML can read; called with the record's
// data (`&recordData()`).
struct FieldValue {
    const void *(*at)(const void *data);
    const KindOps *kind;

    QVariant operator()(const void *data) const;
};

// What views read of a record type, without its type: the field names in
// declaration order and, per field, its value as a QVariant QML can read
// (record_view.h). `values[i]` takes the record's data (`&recordData()`).
struct RecordView {
    QString recordName;
    QStringList names;
    std::vector<FieldValue> values;

    // The field's index, or -1.
    int indexOf(QStringView name) const { return int(names.indexOf(name)); }
};

// A field that has no default: a record cannot be built without it.
template <typename T> class Required {
public:
    template <typename U>
    requires std::is_constructible_v<T, U &&> Required(U &&value) : value(std::forward<U>(value)) {}

    T value;

private:
    Required() = default; // the JSON reader fills it in before use
    friend struct Access;
};

template <typename T>
concept RecordType = requires {
    typename T::Data;
    typename T::Patch;
    T::recordName;
};

template <typename T> struct PatchOf { using type = std::monostate; };
template <RecordType T> struct PatchOf<T> { using type = typename T::Patch; };

template <typename T> struct OptionalTraits {
    using Value = T;
    static constexpr bool optional = false;
};
template <typename T> struct OptionalTraits<std::optional<T>> {
    using Value = T;
    static constexpr bool optional = true;
};

// One field of a copy-with request. Unnamed: keep. For an optional field
// `std::nullopt` clears it; for any other field it keeps it. A field holding
// a record also takes that record's Patch (the nested form).
template <typename T> class Given {
    using V = typename OptionalTraits<T>::Value;
    static constexpr bool kOptional = OptionalTraits<T>::optional;
    static constexpr bool kNested = RecordType<V>;
    using NestedPatch = typename PatchOf<V>::type;

public:
    Given() = default;
    Given(std::nullopt_t) {
        if constexpr (kOptional)
            emplace<T>(kValue, std::nullopt);
    }
    template <typename U>
    requires(std::is_constructible_v<T, U &&> && !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
             !std::is_same_v<std::remove_cvref_t<U>, Given> && !std::is_same_v<std::remove_cvref_t<U>, NestedPatch>)
        Given(U &&value) {
        emplace<T>(kValue, std::forward<U>(value));
    }
    Given(NestedPatch patch) requires kNested { emplace<NestedPatch>(kPatch, std::move(patch)); }
    Given(const Given &other) { assignFrom(other); }
    Given(Given &&other) noexcept { assignFrom(std::move(other)); }
    Given &operator=(const Given &other) {
        if (this != &other) {
            reset();
            assignFrom(other);
        }
        return *this;
    }
    Given &operator=(Given &&other) noexcept {
        if (this != &other) {
            reset();
            assignFrom(std::move(other));
        }
        return *this;
    }
    ~Given() { reset(); }

    bool isGiven() const { return state_ != kKeep; }

    void applyTo(T &target) const {
        if (state_ == kValue) {
            target = as<T>();
        } else if (state_ == kPatch) {
            if constexpr (kNested) {
                if constexpr (kOptional) {
                    if (target)
                        target = target->copyWith(as<NestedPatch>());
                } else {
                    target = target.copyWith(as<NestedPatch>());
                }
            }
        }
    }

private:
    // What the field's request holds: nothing (keep), a value or a nested
    // patch, in one buffer. Hand-made rather than a variant or optionals:
    // every record's Patch holds one Given per field, and each file that
    // sees a record would otherwise instantiate the whole variant (or two
    // optionals) per field; members of this template are built only where
    // used.
    enum State : unsigned char { kKeep, kValue, kPatch };

    template <typename X, typename... A> void emplace(State state, A &&...args) {
        ::new (static_cast<void *>(storage_)) X(std::forward<A>(args)...);
        state_ = state;
    }
    template <typename X> const X &as() const { return *std::launder(reinterpret_cast<const X *>(storage_)); }
    template <typename X> X &as() { return *std::launder(reinterpret_cast<X *>(storage_)); }

    template <typename G> void assignFrom(G &&other) {
        using Source = std::remove_reference_t<G>;
        if (other.state_ == kValue) {
            if constexpr (std::is_const_v<Source> || std::is_lvalue_reference_v<G>)
                emplace<T>(kValue, other.template as<T>());
            else
                emplace<T>(kValue, std::move(other.template as<T>()));
        } else if (other.state_ == kPatch) {
            if constexpr (std::is_const_v<Source> || std::is_lvalue_reference_v<G>)
                emplace<NestedPatch>(kPatch, other.template as<NestedPatch>());
            else
                emplace<NestedPatch>(kPatch, std::move(other.template as<NestedPatch>()));
        }
    }

    void reset() {
        if (state_ == kValue)
            as<T>().~T();
        else if (state_ == kPatch)
            as<NestedPatch>().~NestedPatch();
        state_ = kKeep;
    }

    static constexpr std::size_t kSize = sizeof(T) > sizeof(NestedPatch) ? sizeof(T) : sizeof(NestedPatch);
    static constexpr std::size_t kAlign = alignof(T) > alignof(NestedPatch) ? alignof(T) : alignof(NestedPatch);
    alignas(kAlign) unsigned char storage_[kSize];
    State state_ = kKeep;
};

template <typename D> std::shared_ptr<const D> defaultData() {
    static const std::shared_ptr<const D> instance = std::make_shared<const D>();
    return instance;
}

} // namespace rec
} // namespace veltrin

#define VELTRIN_REC_DATA_F(type, name, def, ...) type name = def;
#define VELTRIN_REC_DATA_R(type, name, ...) ::veltrin::rec::Required<type> name;
#define VELTRIN_REC_PATCH_F(type, name, ...) ::veltrin::rec::Given<type> name;
#define VELTRIN_REC_GET_F(type, name, def, ...)                                                                        \
    const type &name() const { return d_->name; }
#define VELTRIN_REC_GET_R(type, name, ...)                                                                             \
    const type &name() const { return d_->name.value; }

// The record's members; opens a `public:` section.
#define VELTRIN_RECORD(Name, FIELDS)                                                                                   \
public:                                                                                                                \
    struct Data {                                                                                                      \
        FIELDS(VELTRIN_REC_DATA_F, VELTRIN_REC_DATA_R)                                                                 \
    };                                                                                                                 \
    struct Patch {                                                                                                     \
        FIELDS(VELTRIN_REC_PATCH_F, VELTRIN_REC_PATCH_F)                                                               \
    };                                                                                                                 \
    static constexpr const char *recordName = #Name;                                                                   \
    template <typename D = Data, std::enable_if_t<std::is_default_constructible_v<D>, int> = 0>                        \
    Name() : d_(::veltrin::rec::defaultData<D>()) {}                                                                   \
    Name(Data data);                                                                                                   \
    Name(const Name &) = default;                                                                                      \
    Name &operator=(const Name &) = default;                                                                           \
    FIELDS(VELTRIN_REC_GET_F, VELTRIN_REC_GET_R)                                                                       \
    const Data &recordData() const { return *d_; }                                                                     \
    bool identical(const Name &other) const { return d_ == other.d_; }                                                 \
    /* the shared data, for caches keyed by record identity (held weakly) */                                           \
    const std::shared_ptr<const Data> &sharedData() const { return d_; }                                               \
    Name copyWith(const Patch &patch) const;                                                                           \
    bool operator==(const Name &other) const;                                                                          \
    size_t hashCode() const;                                                                                           \
    QString toString() const;                                                                                          \
    static const ::veltrin::rec::FieldTable<Name> &recordFields();                                                     \
    static const ::veltrin::rec::RecordView &recordView();                                                             \
    friend size_t qHash(const Name &record, size_t seed = 0) noexcept { return record.hashCode() ^ seed; }             \
                                                                                                                       \
private:                                                                                                               \
    std::shared_ptr<const Data> d_;                                                                                    \
                                                                                                                       \
public:

// The JSON mapping of a record that is stored or exchanged.
#define VELTRIN_RECORD_JSON(Name)                                                                                      \
public:                                                                                                                \
    static Name fromJson(const ::veltrin::Json &json);                                                                 \
    ::veltrin::Json toJson() const;
