/*
 * Compares, hashes, prints, patches, reads and writes records without their C++ types: each
 * operation walks a table of field descriptors, finds the field's address through `at`, and calls
 * the operations of its kind. JSON failures of kind or range start as a JsonReadError without a
 * path, and enclosing readers put their key or index in front as it passes outwards. The untyped
 * pointers must lead to the Data or Patch of the very record the table describes, since nothing
 * here checks them.
 */
#include "veltrin/records/record_impl.h"

namespace veltrin::rec {

namespace {

QString kindOf(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("a boolean");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return QStringLiteral("a number");
    case Json::value_t::string:
        return QStringLiteral("a text");
    case Json::value_t::array:
        return QStringLiteral("a list");
    case Json::value_t::object:
        return QStringLiteral("an object");
    default:
        return QStringLiteral("an unsupported value");
    }
}

} // namespace

void throwWrongKind(const char *expected, const Json &found) {
    throw JsonReadError(QStringLiteral("expected ") + QString::fromLatin1(expected) + QStringLiteral(", found ") +
                        kindOf(found));
}

// Throws through throwWrongKind and catches by reference, so the rethrown error is the same object
// with the key already in its path.
void throwWrongKindAt(std::string_view key, const char *expected, const Json &found) {
    try {
        throwWrongKind(expected, found);
    } catch (JsonReadError &e) {
        e.prefixPath(QString::fromUtf8(key.data(), qsizetype(key.size())));
        throw;
    }
}

void throwOutOfRange(const Json &found) {
    throw JsonReadError(QStringLiteral("number out of range: ") + jsonText(found));
}

void throwMissing(const std::string &key) {
    throw JsonReadError(QStringLiteral("a value must be provided for ") + QString::fromStdString(key));
}

void throwNotObject(const char *recordName, const Json &found) {
    throw JsonReadError(QString::fromLatin1(recordName) + QStringLiteral(": expected an object, found ") +
                        kindOf(found));
}

// The result points into `object`, so it holds only while that object lives unchanged.
const Json *presentMember(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

QString readTextValue(const Json &j) {
    if (!j.is_string())
        throwWrongKind("a text", j);
    return QString::fromStdString(j.get_ref<const std::string &>());
}

bool readBoolValue(const Json &j) {
    if (!j.is_boolean())
        throwWrongKind("a boolean", j);
    return j.get<bool>();
}

// The parser's three number forms are brought to qint64 first, and only then held against the
// bounds. For a field of type int, 3000000000 passes the first step and fails the second, instead
// of being cut down by the caller's cast.
qint64 readIntegerIn(const Json &j, qint64 min, qint64 max) {
    qint64 value;
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        value = j.get<std::int64_t>();
    } else if (j.is_number_unsigned()) {
        // Compared while still unsigned: 9223372036854775808 is one above the qint64 maximum and
        // would turn negative in the cast, which the bounds of a qint64 field could not notice.
        const auto u = j.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            throwOutOfRange(j);
        value = qint64(u);
    } else if (j.is_number_float()) {
        const std::optional<qint64> whole = integralPart(j.get<double>());
        if (!whole)
            throwOutOfRange(j);
        value = *whole;
    } else {
        throwWrongKind("a number", j);
    }
    if (value < min || value > max)
        throwOutOfRange(j);
    return value;
}

double readDoubleValue(const Json &j) {
    if (!j.is_number())
        throwWrongKind("a number", j);
    return j.get<double>();
}

Number readNumberValue(const Json &j) {
    if (j.is_number_float())
        return Number(j.get<double>());
    // An unsigned value beyond qint64 becomes a double, which may lose low digits but keeps the
    // size. This test must come before the general one below, which would read it as a signed
    // integer.
    if (j.is_number_unsigned() && j.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
        return Number(j.get<double>());
    if (j.is_number())
        return Number(j.get<std::int64_t>());
    throwWrongKind("a number", j);
}

DateTime readDateTimeValue(const Json &j) {
    if (!j.is_string())
        throwWrongKind("a date-time text", j);
    return DateTime::parseUtf8(j.get_ref<const std::string &>());
}

// Fails with ArgumentError even when `j` is not a text, so that readFields can let an
// unknownAsDefault field keep its default in both cases.
int readEnumIndex(const Json &j, const EnumTable &table) {
    if (!j.is_string())
        throw ArgumentError(table.unknownValueMessage(jsonText(j)));
    const QString wire = QString::fromStdString(j.get_ref<const std::string &>());
    const int i = table.indexOfWire(wire);
    if (i < 0)
        throw ArgumentError(table.unknownValueMessage(wire));
    return i;
}

QList<QString> readTextList(const Json &j) { return readList<QString>(j, readTextValue); }

const Json::array_t &listItems(const Json &j) {
    if (!j.is_array())
        throwWrongKind("a list", j);
    return j.get_ref<const Json::array_t &>();
}

const Json::object_t &objectEntries(const Json &j) {
    if (!j.is_object())
        throwWrongKind("an object", j);
    return j.get_ref<const Json::object_t &>();
}

Json writeTextValue(const QString &v) { return v.toStdString(); }

Json writeBoolValue(bool v) { return v; }

Json writeIntegerValue(qint64 v) { return std::int64_t(v); }

Json writeDoubleValue(double v) { return v; }

Json writeNumberValue(const Number &v) { return v.isInt() ? Json(std::int64_t(v.toInt())) : Json(v.toDouble()); }

Json writeDateTimeValue(const DateTime &v) { return v.toIso8601String().toStdString(); }

Json writeTextList(const QList<QString> &v) {
    // Made a list explicitly, because a default Json is null and an empty QList would then be
    // written as null instead of [].
    Json out = Json::array();
    for (const QString &element : v)
        out.push_back(element.toStdString());
    return out;
}

Json emptyJsonList() { return Json::array(); }

Json emptyJsonObject() { return Json::object(); }

void appendItem(Json &list, Json &&item) { list.push_back(std::move(item)); }

void putMember(Json &object, const std::string &key, Json &&value) { object[key] = std::move(value); }

// Walks the members once and looks each key up; unknown keys are passed over. Slots without a
// match are not touched, so the caller must set them to null beforehand. The stored pointers lead
// into `object`.
void findMembers(const Json &object, const std::unordered_map<std::string, int> &index, int apart, const Json **found) {
    for (const auto &[key, value] : object.get_ref<const Json::object_t &>()) {
        const auto it = index.find(key);
        if (it != index.end() && it->second != apart)
            found[it->second] = &value;
    }
}

// ------------------------------------------------------- the field table

QVariant FieldValue::operator()(const void *data) const { return kind->variant(at(data)); }

// Position i means the same field in `fields`, `view.names`, `view.values` and the values of
// `index`; all four must be filled together.
FieldTableBase::FieldTableBase(const char *recordName, const FieldSpec *specs, size_t count)
    : name(QString::fromLatin1(recordName)) {
    fields.reserve(count);
    view.recordName = name;
    for (size_t i = 0; i < count; ++i) {
        const FieldSpec &s = specs[i];
        FieldDesc f{.name = QString::fromLatin1(s.name),
                    .key = s.options.key ? std::string(s.options.key) : std::string(s.name),
                    .options = s.options,
                    .kind = s.kind,
                    .at = s.at,
                    .patchAt = s.patchAt};
        // `emplace` keeps the first entry, so JSON keys must differ within a record for each field
        // to be found. Runs before `f` is moved away below.
        index.emplace(f.key, int(i));
        view.names.append(f.name);
        view.values.push_back(FieldValue{f.at, f.kind});
        fields.push_back(std::move(f));
    }
}

bool fieldsEqual(const FieldTableBase &t, const void *a, const void *b) {
    for (const FieldDesc &f : t.fields) {
        if (!f.kind->equals(f.valueIn(a), f.valueIn(b)))
            return false;
    }
    return true;
}

// Takes in the same fields as fieldsEqual, so equal records hash alike; leaving a field out of one
// means checking the other. The mix runs in table order from the hash of the record name.
size_t fieldsHash(const FieldTableBase &t, const void *data) {
    size_t h = qHash(t.name);
    for (const FieldDesc &f : t.fields)
        h = detail::hashMix(h, f.kind->hash(f.valueIn(data)));
    return h;
}

// A record Login with one filled secret field `password` gives "Login(password: ***)".
QString fieldsText(const FieldTableBase &t, const void *data) {
    QString out = t.name + u'(';
    bool first = true;
    for (const FieldDesc &f : t.fields) {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += f.name;
        out += QStringLiteral(": ");
        f.kind->text(out, f.valueIn(data), f.options.secret);
    }
    return out + u')';
}

// Changes `data` in place, so it must be a private copy, as copyRecord makes, never the Data that
// records share.
void applyPatch(const FieldTableBase &t, void *data, const void *patch) {
    for (const FieldDesc &f : t.fields)
        f.kind->apply(f.valueIn(data), f.patchAt(patch));
}

void readFields(const FieldTableBase &t, void *data, const Json &json, const char *apart) {
    // With no member set apart this is -1, which equals no field's index, so findMembers leaves
    // nothing out.
    const int apartIndex = apart ? t.indexOf(apart) : -1;
    QVarLengthArray<const Json *, 64> found(qsizetype(t.fields.size()), nullptr);
    findMembers(json, t.index, apartIndex, found.data());
    for (size_t i = 0; i < t.fields.size(); ++i) {
        const FieldDesc &f = t.fields[i];
        // Comes before the check for required fields, so a field passed over here is not reported
        // as missing.
        if (f.options.notWritten || !f.kind->read)
            continue;
        const Json *value = found[qsizetype(i)];
        // Null counts as absent: the field keeps the default already in `data`, even an optional
        // one whose default is a value.
        if (!value || value->is_null()) {
            if (f.options.required)
                f.kind->missing(f.key);
            continue;
        }
        try {
            f.kind->read(f.valueIn(data), *value);
        } catch (const ArgumentError &) {
            // The default is still in place here, because a kind's `read` assigns only after the
            // whole value has been read.
            if (!f.options.unknownAsDefault)
                throw;
        } catch (JsonReadError &e) {
            // Uses the JSON key, not the field name. An inner path "[2].payload" under the key
            // "rules" becomes "rules[2].payload".
            e.prefixPath(QString::fromStdString(f.key));
            throw;
        }
    }
}

Json writeFields(const FieldTableBase &t, const void *data) {
    Json out = emptyJsonObject();
    for (const FieldDesc &f : t.fields) {
        if (f.options.notWritten || !f.kind->write)
            continue;
        // `absent` can be true only for an optional kind; on other fields the option has no
        // effect. Without it an absent optional is written as null.
        if (f.options.omitIfAbsent && f.kind->absent(f.valueIn(data)))
            continue;
        putMember(out, f.key, f.kind->write(f.valueIn(data)));
    }
    return out;
}

} // namespace veltrin::rec
