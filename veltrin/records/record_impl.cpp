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

} // namespace veltrin::rec
