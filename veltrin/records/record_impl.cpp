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

qint64 readIntegerIn(const Json &j, qint64 min, qint64 max) {
    qint64 value;
    if (j.is_number_integer() && !j.is_number_unsigned()) {
        value = j.get<std::int64_t>();
    } else if (j.is_number_unsigned()) {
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
    Json out = Json::array();
    for (const QString &element : v)
        out.push_back(element.toStdString());
    return out;
}

Json emptyJsonList() { return Json::array(); }

Json emptyJsonObject() { return Json::object(); }

void appendItem(Json &list, Json &&item) { list.push_back(std::move(item)); }

void putMember(Json &object, const std::string &key, Json &&value) { object[key] = std::move(value); }

void findMembers(const Json &object, const std::unordered_map<std::string, int> &index, int apart, const Json **found) {
    for (const auto &[key, value] : object.get_ref<const Json::object_t &>()) {
        const auto it = index.find(key);
        if (it != index.end() && it->second != apart)
            found[it->second] = &value;
    }
}

} // namespace veltrin::rec
