#pragma once

// The generated operations of value records. Include this only in the .cpp
// files that hold VELTRIN_RECORD_IMPL lines; record headers include record.h.

#include "veltrin/common/json.h"
#include "veltrin/records/record.h"
#include "veltrin/records/record_view.h"
#include "veltrin/records/text_form.h"

#include <QVarLengthArray>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace veltrin::rec {

struct Access {
    template <typename D> static D blank() { return D{}; }
};

template <typename T> T &unwrapRef(T &value) { return value; }
template <typename T> T &unwrapRef(Required<T> &value) { return value.value; }
template <typename T> const T &unwrapRef(const T &value) { return value; }
template <typename T> const T &unwrapRef(const Required<T> &value) { return value.value; }

template <typename T> struct IsOrderedSet : std::false_type {};
template <typename T> struct IsOrderedSet<OrderedSet<T>> : std::true_type {};
template <typename T> struct IsOrderedMap : std::false_type {};
template <typename T> struct IsOrderedMap<OrderedMap<T>> : std::true_type {};

[[noreturn]] void throwWrongKind(const char *expected, const Json &found);
[[noreturn]] void throwOutOfRange(const Json &found);
[[noreturn]] void throwMissing(const std::string &key);
[[noreturn]] void throwNotObject(const char *recordName, const Json &found);
// throwWrongKind for the member `key`: the key leads the error's path.
[[noreturn]] void throwWrongKindAt(std::string_view key, const char *expected, const Json &found);

// Runs `read`; a JsonReadError it throws gets `key` in front of its path.
template <typename Read> decltype(auto) readAt(std::string_view key, Read &&read) {
    try {
        return read();
    } catch (JsonReadError &e) {
        e.prefixPath(QString::fromUtf8(key.data(), qsizetype(key.size())));
        throw;
    }
}

// The member `key` of an object, or null when it is absent or holds null.
const Json *presentMember(const Json &object, const char *key);

// The member `key` of an object; an absent or null one fails as missing.
inline const Json &requiredMember(const Json &object, const char *key) {
    const Json *value = presentMember(object, key);
    if (!value)
        throwMissing(key);
    return *value;
}

// ---------------------------------------------------------------- reading

// Whether values of kind T are read from JSON, and written to it. A record
// that is only sent (a toJson without a fromJson) is written, not read.
template <typename T> constexpr bool jsonReadable() {
    if constexpr (IsOptional<T>::value || IsQList<T>::value || IsOrderedSet<T>::value || IsOrderedMap<T>::value)
        return jsonReadable<typename T::value_type>();
    else if constexpr (RecordType<T>)
        return requires(const Json &j) { T::fromJson(j); };
    else
        return std::is_same_v<T, Json> || std::is_same_v<T, QString> || std::is_arithmetic_v<T> ||
               std::is_same_v<T, Number> || Enumeration<T> || std::is_same_v<T, DateTime> ||
               std::is_same_v<T, Duration>;
}

template <typename T> constexpr bool jsonWritable() {
    if constexpr (IsOptional<T>::value || IsQList<T>::value || IsOrderedSet<T>::value || IsOrderedMap<T>::value)
        return jsonWritable<typename T::value_type>();
    else if constexpr (RecordType<T>)
        return requires(const T &r) { r.toJson(); };
    else
        return jsonReadable<T>();
}

// The leaf kinds are read and written here, once (record_impl.cpp), not
// in every file that defines records: the JSON operations behind them are
// the larger part of a record file's machine code.
QString readTextValue(const Json &j);
bool readBoolValue(const Json &j);
// An integer within [min, max]; a float counts by its integral part.
qint64 readIntegerIn(const Json &j, qint64 min, qint64 max);
double readDoubleValue(const Json &j);
Number readNumberValue(const Json &j);
DateTime readDateTimeValue(const Json &j);
// The index of the wire name `j` holds in `table`; anything else throws
// ArgumentError with the table's message.
int readEnumIndex(const Json &j, const EnumTable &table);
QList<QString> readTextList(const Json &j);
// The items of a list, the entries of an object; other kinds throw as the
// wrong kind.
const Json::array_t &listItems(const Json &j);
const Json::object_t &objectEntries(const Json &j);

Json writeTextValue(const QString &v);
Json writeBoolValue(bool v);
Json writeIntegerValue(qint64 v);
Json writeDoubleValue(double v);
Json writeNumberValue(const Number &v);
Json writeDateTimeValue(const DateTime &v);
Json writeTextList(const QList<QString> &v);
Json emptyJsonList();
Json emptyJsonObject();
void appendItem(Json &list, Json &&item);
void putMember(Json &object, const std::string &key, Json &&value);

// The members of `object` whose keys `index` holds, by their index, leaving
// out the one at `apart` (`found` has a slot per index).
void findMembers(const Json &object, const std::unordered_map<std::string, int> &index, int apart, const Json **found);

template <typename I> I readInteger(const Json &j) {
    return I(readIntegerIn(j, qint64(std::numeric_limits<I>::min()), qint64(std::numeric_limits<I>::max())));
}

// Reads a JSON list item by item through `readItem`; a failure names the
// item's index in its path.
template <typename T, typename ReadItem> QList<T> readList(const Json &j, ReadItem &&readItem) {
    const Json::array_t &items = listItems(j);
    QList<T> out;
    out.reserve(qsizetype(items.size()));
    for (const Json &element : items) {
        try {
            out.append(readItem(element));
        } catch (JsonReadError &e) {
            e.prefixIndex(out.size());
            throw;
        }
    }
    return out;
}

template <typename T> T readValue(const Json &j) {
    if constexpr (IsOptional<T>::value) {
        if (j.is_null())
            return std::nullopt;
        return readValue<typename T::value_type>(j);
    } else if constexpr (std::is_same_v<T, Json>) {
        return j;
    } else if constexpr (std::is_same_v<T, QString>) {
        return readTextValue(j);
    } else if constexpr (std::is_same_v<T, bool>) {
        return readBoolValue(j);
    } else if constexpr (std::is_integral_v<T>) {
        return readInteger<T>(j);
    } else if constexpr (std::is_floating_point_v<T>) {
        return T(readDoubleValue(j));
    } else if constexpr (std::is_same_v<T, Number>) {
        return readNumberValue(j);
    } else if constexpr (Enumeration<T>) {
        return T(readEnumIndex(j, enumTable<T>()));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return readDateTimeValue(j);
    } else if constexpr (std::is_same_v<T, Duration>) {
        return Duration(readInteger<qint64>(j));
    } else if constexpr (RecordType<T>) {
        if (!j.is_object())
            throwWrongKind("an object", j);
        return T::fromJson(j);
    } else if constexpr (std::is_same_v<T, QList<QString>>) {
        return readTextList(j);
    } else if constexpr (IsQList<T>::value) {
        using Item = typename T::value_type;
        return readList<Item>(j, [](const Json &element) { return readValue<Item>(element); });
    } else if constexpr (IsOrderedSet<T>::value) {
        const Json::array_t &items = listItems(j);
        QList<typename T::value_type> members;
        members.reserve(qsizetype(items.size()));
        for (const Json &element : items)
            members.append(readValue<typename T::value_type>(element));
        return T(members);
    } else if constexpr (IsOrderedMap<T>::value) {
        const Json::object_t &members = objectEntries(j);
        QList<typename T::Entry> entries;
        entries.reserve(qsizetype(members.size()));
        for (const auto &[name, value] : members) {
            const QString key = QString::fromStdString(name);
            try {
                entries.append({key, readValue<typename T::value_type>(value)});
            } catch (JsonReadError &e) {
                e.prefixPath(key);
                throw;
            }
        }
        return T(entries);
    } else {
        static_assert(sizeof(T) == 0, "no JSON mapping for this field kind");
    }
}

// The member `key` of an object read as T, or `fallback` when it is absent
// or null; a failure names the key in its path.
template <typename T> T readMember(const Json &object, const char *key, T fallback = T()) {
    const Json *value = presentMember(object, key);
    if (!value)
        return fallback;
    return readAt(key, [value] { return readValue<T>(*value); });
}

template <typename T> Json writeValue(const T &v) {
    if constexpr (IsOptional<T>::value) {
        return v ? writeValue(*v) : Json();
    } else if constexpr (std::is_same_v<T, Json>) {
        return v;
    } else if constexpr (std::is_same_v<T, QString>) {
        return writeTextValue(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return writeBoolValue(v);
    } else if constexpr (std::is_integral_v<T>) {
        return writeIntegerValue(std::int64_t(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return writeDoubleValue(double(v));
    } else if constexpr (std::is_same_v<T, Number>) {
        return writeNumberValue(v);
    } else if constexpr (Enumeration<T>) {
        return writeTextValue(wireName(v));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return writeDateTimeValue(v);
    } else if constexpr (std::is_same_v<T, Duration>) {
        return writeIntegerValue(std::int64_t(v.count()));
    } else if constexpr (RecordType<T>) {
        return v.toJson();
    } else if constexpr (std::is_same_v<T, QList<QString>>) {
        return writeTextList(v);
    } else if constexpr (IsQList<T>::value || IsOrderedSet<T>::value) {
        Json out = emptyJsonList();
        for (const auto &element : v)
            appendItem(out, writeValue(element));
        return out;
    } else if constexpr (IsOrderedMap<T>::value) {
        Json out = emptyJsonObject();
        for (const auto &[key, value] : v)
            putMember(out, key.toStdString(), writeValue(value));
        return out;
    } else {
        static_assert(sizeof(T) == 0, "no JSON mapping for this field kind");
    }
}

// ------------------------------------------------------------ view values

// A field's value as QML reads it: texts, booleans and numbers as they are
// (a Number as an integer or a double), an enumeration as its wire name, a
// DateTime as a date, a Duration as milliseconds (a double), a record as a
// map of its fields, lists and sets as lists, maps as maps, JSON as the
// matching values, and an absent optional as null. Anything else shows its
// text form.
template <typename T> QVariant toVariant(const T &v) {
    if constexpr (IsOptional<T>::value) {
        return v ? toVariant(*v) : nullVariant();
    } else if constexpr (std::is_same_v<T, Json>) {
        return jsonToVariant(v);
    } else if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QStringList>) {
        return QVariant(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        return QVariant(v);
    } else if constexpr (std::is_integral_v<T>) {
        return QVariant(qint64(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return QVariant(double(v));
    } else if constexpr (std::is_same_v<T, Number>) {
        return v.isInt() ? QVariant(v.toInt()) : QVariant(v.toDouble());
    } else if constexpr (Enumeration<T>) {
        return QVariant(wireName(v));
    } else if constexpr (std::is_same_v<T, DateTime>) {
        return dateVariant(v);
    } else if constexpr (std::is_same_v<T, Duration>) {
        return QVariant(double(v.count()) / 1000.0);
    } else if constexpr (RecordType<T>) {
        return QVariant(toVariantMap(v));
    } else if constexpr (IsQList<T>::value || IsOrderedSet<T>::value) {
        QVariantList out;
        out.reserve(qsizetype(v.size()));
        for (const auto &element : v)
            out.append(toVariant(element));
        return QVariant(out);
    } else if constexpr (IsOrderedMap<T>::value) {
        QVariantMap out;
        for (const auto &[key, value] : v)
            out.insert(key, toVariant(value));
        return QVariant(out);
    } else if constexpr (requires { v.toJson(); }) {
        return jsonToVariant(v.toJson());
    } else {
        QString text;
        appendText(text, v);
        return QVariant(text);
    }
}

// ------------------------------------------------------------ view writes

// A value as the JSON the readers take: the inverse of jsonToVariant, with a
// whole double (QML's numbers) as an integer, so that an integer field
// takes 7890.0 from a view.
Json variantToJson(const QVariant &value);
[[noreturn]] void throwNotWritableFromView(const char *what);

// The inverse of toVariant: a view's value into a field of kind T. A record
// merges a map of its fields into its value; null clears an optional.
template <typename T> void assignVariant(T &out, const QVariant &value) {
    if constexpr (IsOptional<T>::value) {
        using V = typename T::value_type;
        if (value.isNull() || !value.isValid()) {
            out.reset();
        } else if constexpr (RecordType<V>) {
            if (!out)
                throwNotWritableFromView("a field of an absent record");
            V inner = *out;
            assignVariant(inner, value);
            out = std::move(inner);
        } else {
            V inner{};
            assignVariant(inner, value);
            out = std::move(inner);
        }
    } else if constexpr (RecordType<T>) {
        typename T::Data data = out.recordData();
        assignVariantFields(T::recordView(), &data, value.toMap());
        out = T(std::move(data));
    } else if constexpr (std::is_same_v<T, Duration>) {
        out = Duration(std::llround(value.toDouble() * 1000.0));
    } else if constexpr (jsonReadable<T>()) {
        out = readValue<T>(variantToJson(value));
    } else {
        throwNotWritableFromView("this field kind");
    }
}

// ----------------------------------------------------------------- fields
//
// A record's field table is a list of plain descriptors: per field its name,
// its options, where its value lies in the record's Data (and its request
// in the Patch), and the operations of its value kind. The operations are
// made once per kind (every QString field of a file shares one set), and
// the record operations that walk the table are compiled once, in
// record_impl.cpp: a record's own file instantiates only a small accessor
// per field and the Data it builds.

// The operations of one value kind, on the value's address.
struct KindOps {
    bool (*equals)(const void *a, const void *b);
    size_t (*hash)(const void *value);
    // `masked`: a secret shows as "***" (an empty text as nothing, an
    // absent optional as null).
    void (*text)(QString &out, const void *value, bool masked);
    // Applies a copy-with request (a Given<T>) to the value.
    void (*apply)(void *value, const void *given);
    bool (*absent)(const void *value);
    // Null when the kind is not read from JSON (or not written to it): such
    // a field is passed over by the reader (the writer).
    void (*read)(void *value, const Json &j);
    Json (*write)(const void *value);
    // Throws for a required field whose value is missing or null.
    void (*missing)(const std::string &key);
    QVariant (*variant)(const void *value);
    // The write side of `variant` (assignVariant); null for a kind views
    // cannot write.
    void (*fromVariant)(void *value, const QVariant &variant);
};

template <typename T> struct KindFns {
    static bool equals(const void *a, const void *b) {
        return valueEquals<T>(*static_cast<const T *>(a), *static_cast<const T *>(b));
    }
    static size_t hash(const void *v) { return valueHash<T>(*static_cast<const T *>(v)); }
    static void text(QString &out, const void *value, bool masked) {
        const T &v = *static_cast<const T *>(value);
        if (!masked) {
            appendText(out, v);
            return;
        }
        if constexpr (IsOptional<T>::value) {
            if (!v) {
                out += QStringLiteral("null");
                return;
            }
        }
        if constexpr (std::is_same_v<typename OptionalTraits<T>::Value, QString>) {
            const QString *shown;
            if constexpr (IsOptional<T>::value)
                shown = &*v;
            else
                shown = &v;
            if (shown->isEmpty())
                return;
        }
        out += QStringLiteral("***");
    }
    static void apply(void *value, const void *given) {
        static_cast<const Given<T> *>(given)->applyTo(*static_cast<T *>(value));
    }
    static bool absent(const void *value) {
        if constexpr (IsOptional<T>::value)
            return !static_cast<const T *>(value)->has_value();
        else
            return false;
    }
    static void read(void *value, const Json &j) { *static_cast<T *>(value) = readValue<T>(j); }
    static Json write(const void *value) { return writeValue<T>(*static_cast<const T *>(value)); }
    static void missing(const std::string &key) {
        if constexpr (Enumeration<T>)
            throw ArgumentError(enumTable<T>().missingValueMessage());
        else
            throwMissing(key);
    }
    static QVariant variant(const void *value) { return toVariant<T>(*static_cast<const T *>(value)); }
    static void fromVariant(void *value, const QVariant &variant) {
        assignVariant<T>(*static_cast<T *>(value), variant);
    }
};

template <typename T> constexpr bool viewWritable() {
    if constexpr (IsOptional<T>::value)
        return viewWritable<typename T::value_type>();
    else
        return RecordType<T> || std::is_same_v<T, Duration> || jsonReadable<T>();
}

template <typename T> constexpr auto kindFromVariant() -> void (*)(void *, const QVariant &) {
    if constexpr (viewWritable<T>())
        return &KindFns<T>::fromVariant;
    else
        return nullptr;
}

template <typename T> constexpr auto kindRead() -> void (*)(void *, const Json &) {
    if constexpr (jsonReadable<T>())
        return &KindFns<T>::read;
    else
        return nullptr;
}

template <typename T> constexpr auto kindWrite() -> Json (*)(const void *) {
    if constexpr (jsonWritable<T>())
        return &KindFns<T>::write;
    else
        return nullptr;
}

template <typename T>
inline constexpr KindOps kindOps{
    &KindFns<T>::equals, &KindFns<T>::hash, &KindFns<T>::text,    &KindFns<T>::apply,   &KindFns<T>::absent,
    kindRead<T>(),       kindWrite<T>(),    &KindFns<T>::missing, &KindFns<T>::variant, kindFromVariant<T>(),
};

template <typename M> struct MemberPointer;
template <typename C, typename M> struct MemberPointer<M C::*> { using Class = C; };

// The address of the member `P` (a field's value, unwrapped from Required,
// or its request in a Patch) in the object at `object`.
template <auto P> const void *memberAt(const void *object) {
    using C = typename MemberPointer<decltype(P)>::Class;
    return &unwrapRef(static_cast<const C *>(object)->*P);
}

// A field as the record's .cpp lists it: constant, built at compile time.
struct FieldSpec {
    const char *name;
    field::Options options;
    const KindOps *kind;
    const void *(*at)(const void *data);
    const void *(*patchAt)(const void *patch);
};

template <typename... More> constexpr field::Options fieldOptions(field::Options options, More... more) {
    ((options = options | more), ...);
    return options;
}

// A field of a record's table.
struct FieldDesc {
    QString name;
    std::string key;
    field::Options options;
    const KindOps *kind;
    const void *(*at)(const void *data);
    const void *(*patchAt)(const void *patch);

    const void *valueIn(const void *data) const { return at(data); }
    void *valueIn(void *data) const { return const_cast<void *>(at(data)); }
    // Reads the field's value from `j` into `data` (the record's Data); a
    // field whose kind is not read keeps its value.
    template <typename D> void read(D &data, const Json &j) const {
        if (kind->read)
            kind->read(valueIn(static_cast<void *>(&data)), j);
    }
};

template <typename R> using Field = FieldDesc;

// The part of a field table that does not depend on the record type.
class FieldTableBase {
public:
    FieldTableBase(const char *recordName, const FieldSpec *specs, size_t count);
    FieldTableBase(const FieldTableBase &) = delete;
    FieldTableBase &operator=(const FieldTableBase &) = delete;

    int indexOf(const std::string &key) const {
        const auto it = index.find(key);
        return it == index.end() ? -1 : it->second;
    }

    QString name;
    std::vector<FieldDesc> fields;
    std::unordered_map<std::string, int> index;
    RecordView view;
};

template <typename R> class FieldTable : public FieldTableBase {
public:
    using FieldTableBase::FieldTableBase;
};

// The record operations over a table and a record's Data (record_impl.cpp).
bool fieldsEqual(const FieldTableBase &t, const void *a, const void *b);
size_t fieldsHash(const FieldTableBase &t, const void *data);
QString fieldsText(const FieldTableBase &t, const void *data);
void applyPatch(const FieldTableBase &t, void *data, const void *patch);
// Reads the members of `json` (an object) into `data`, which holds the
// defaults; `apart` as for readJson.
void readFields(const FieldTableBase &t, void *data, const Json &json, const char *apart);
Json writeFields(const FieldTableBase &t, const void *data);

// --------------------------------------------------------- the operations

template <typename R> bool recordEquals(const R &a, const R &b) {
    return a.identical(b) || fieldsEqual(R::recordFields(), &a.recordData(), &b.recordData());
}

template <typename R> size_t recordHash(const R &r) { return fieldsHash(R::recordFields(), &r.recordData()); }

template <typename R> QString recordText(const R &r) { return fieldsText(R::recordFields(), &r.recordData()); }

template <typename R> R copyRecord(const R &r, const typename R::Patch &patch) {
    typename R::Data data = r.recordData();
    applyPatch(R::recordFields(), &data, &patch);
    return R(std::move(data));
}

// Strict reading: a complete record or an exception, never a partial one.
// The member `apart`, when named, is not read: its field keeps its default
// for the caller, who reads that member in its own way.
template <typename R> R readJson(const Json &json, const char *apart = nullptr) {
    const FieldTable<R> &t = R::recordFields();
    if (!json.is_object())
        throwNotObject(R::recordName, json);
    auto data = Access::blank<typename R::Data>();
    readFields(t, &data, json, apart);
    return R(std::move(data));
}

template <typename R> Json writeJson(const R &r) { return writeFields(R::recordFields(), &r.recordData()); }

} // namespace veltrin::rec

#define VELTRIN_REC_FIELD_F(type, name, def, ...)                                                                      \
    ::veltrin::rec::FieldSpec{#name,                                                                                   \
                              ::veltrin::rec::fieldOptions(::veltrin::field::Options {} __VA_OPT__(, __VA_ARGS__)),    \
                              &::veltrin::rec::kindOps<type>, &::veltrin::rec::memberAt<&RecordT::Data::name>,         \
                              &::veltrin::rec::memberAt<&RecordT::Patch::name>},
#define VELTRIN_REC_FIELD_R(type, name, ...)                                                                           \
    ::veltrin::rec::FieldSpec{#name,                                                                                   \
                              ::veltrin::rec::fieldOptions(::veltrin::field::required __VA_OPT__(, __VA_ARGS__)),      \
                              &::veltrin::rec::kindOps<type>, &::veltrin::rec::memberAt<&RecordT::Data::name>,         \
                              &::veltrin::rec::memberAt<&RecordT::Patch::name>},

// The generated operations of a record. A record that writes one of them
// itself (a text form of its own, a copy-with that keeps a field) names the
// pieces it takes instead: VELTRIN_RECORD_TABLE_IMPL (always), then any of
// VELTRIN_RECORD_COPY_IMPL, VELTRIN_RECORD_VALUE_IMPL (equality and hash)
// and VELTRIN_RECORD_TEXT_IMPL.
#define VELTRIN_RECORD_TABLE_IMPL(Name, FIELDS)                                                                        \
    Name::Name(Data data) : d_(std::make_shared<const Data>(std::move(data))) {}                                       \
    const ::veltrin::rec::FieldTable<Name> &Name::recordFields() {                                                     \
        using RecordT = Name;                                                                                          \
        static constexpr ::veltrin::rec::FieldSpec specs[] = {FIELDS(VELTRIN_REC_FIELD_F, VELTRIN_REC_FIELD_R)};       \
        static const ::veltrin::rec::FieldTable<Name> table(#Name, specs, std::size(specs));                           \
        return table;                                                                                                  \
    }                                                                                                                  \
    const ::veltrin::rec::RecordView &Name::recordView() { return recordFields().view; }

#define VELTRIN_RECORD_COPY_IMPL(Name)                                                                                 \
    Name Name::copyWith(const Patch &patch) const { return ::veltrin::rec::copyRecord(*this, patch); }

#define VELTRIN_RECORD_VALUE_IMPL(Name)                                                                                \
    bool Name::operator==(const Name &other) const { return ::veltrin::rec::recordEquals(*this, other); }              \
    size_t Name::hashCode() const { return ::veltrin::rec::recordHash(*this); }

#define VELTRIN_RECORD_TEXT_IMPL(Name)                                                                                 \
    QString Name::toString() const { return ::veltrin::rec::recordText(*this); }

#define VELTRIN_RECORD_IMPL(Name, FIELDS)                                                                              \
    VELTRIN_RECORD_TABLE_IMPL(Name, FIELDS)                                                                            \
    VELTRIN_RECORD_COPY_IMPL(Name)                                                                                     \
    VELTRIN_RECORD_VALUE_IMPL(Name)                                                                                    \
    VELTRIN_RECORD_TEXT_IMPL(Name)

#define VELTRIN_RECORD_JSON_IMPL(Name)                                                                                 \
    Name Name::fromJson(const ::veltrin::Json &json) { return ::veltrin::rec::readJson<Name>(json); }                  \
    ::veltrin::Json Name::toJson() const { return ::veltrin::rec::writeJson(*this); }
