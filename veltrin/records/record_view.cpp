/*
 * Converts values between records, JSON and the QVariants that QML reads. Reading runs from a
 * record's data through the accessors of its RecordView into a map keyed by field name, while
 * writing looks each name up in the same view and hands the value to that field's fromVariant. The
 * two JSON converters recurse through lists and maps, and variantToJson turns the null made here
 * back into JSON null. The functions keep no state between calls.
 */
#include "veltrin/records/record_view.h"

#include "veltrin/common/enum_support.h"
#include "veltrin/common/json.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/records/values.h"

#include <QDateTime>
#include <QVariantList>
#include <cmath>

namespace veltrin::rec {

QVariant nullVariant() { return QVariant::fromValue(nullptr); }

QVariant dateVariant(const DateTime &value) { return QVariant(value.toQDateTime()); }

QVariant jsonToVariant(const Json &value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return nullVariant();
    case Json::value_t::boolean:
        return QVariant(value.get<bool>());
    case Json::value_t::number_integer:
        return QVariant(qint64(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
        // Unsigned numbers stay unsigned, so values above the signed 64-bit maximum are not turned
        // negative.
        return QVariant(quint64(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
        return QVariant(value.get<double>());
    case Json::value_t::string:
        return QVariant(QString::fromStdString(value.get_ref<const std::string &>()));
    case Json::value_t::array: {
        QVariantList out;
        out.reserve(qsizetype(value.size()));
        for (const Json &item : value)
            out.append(jsonToVariant(item));
        return QVariant(out);
    }
    case Json::value_t::object: {
        QVariantMap out;
        for (auto it = value.begin(); it != value.end(); ++it)
            out.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
        return QVariant(out);
    }
    case Json::value_t::binary:
        break;
    }
    return nullVariant();
}

// `names` and `values` are parallel: index i must mean the same field in both.
QVariantMap toVariantMap(const RecordView &view, const void *data) {
    QVariantMap out;
    for (qsizetype i = 0; i < view.names.size(); ++i)
        out.insert(view.names[i], view.values[std::size_t(i)](data));
    return out;
}

void throwNotWritableFromView(const char *what) {
    throw ArgumentError(QStringLiteral("views cannot write ") + QString::fromUtf8(what));
}

Json variantToJson(const QVariant &value) {
    if (!value.isValid() || value.isNull())
        return Json();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return Json(value.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return Json(std::int64_t(value.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return Json(std::uint64_t(value.toULongLong()));
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole doubles become JSON integers, so 3.0 is written as 3 while 2.5 stays a float. The
        // bound lies below 2^53, where doubles still hold every integer exactly, and the finite
        // test keeps NaN and infinity away from the cast.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return Json(std::int64_t(number));
        return Json(number);
    }
    case QMetaType::QString:
        return Json(value.toString().toStdString());
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        Json out = Json::array();
        for (const QVariant &item : value.toList())
            out.push_back(variantToJson(item));
        return out;
    }
    case QMetaType::QVariantMap: {
        Json out = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            out[it.key().toStdString()] = variantToJson(it.value());
        return out;
    }
    default:
        break;
    }
    // Types that also convert to text are not treated as lists. The recursion ends because the
    // converted value is a plain QVariantList, handled by the switch.
    if (value.canConvert<QVariantList>() && !value.canConvert<QString>())
        return variantToJson(QVariant(value.toList()));
    if (value.canConvert<QVariantMap>())
        return variantToJson(QVariant(value.toMap()));
    return Json(value.toString().toStdString());
}

// Fields are written in key order straight into `data`, so a throw leaves the earlier ones
// changed. withFieldVariant works on a copy for this reason.
void assignVariantFields(const RecordView &view, void *data, const QVariantMap &fields) {
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const int index = view.indexOf(it.key());
        if (index < 0)
            throw ArgumentError(view.recordName + QStringLiteral(" has no field ") + it.key());
        const FieldValue &field = view.values[std::size_t(index)];
        if (!field.kind->fromVariant)
            throw ArgumentError(QStringLiteral("views cannot write ") + view.recordName + u'.' + it.key());
        try {
            field.kind->fromVariant(const_cast<void *>(field.at(data)), it.value());
        } catch (JsonReadError &e) {
            // The error is caught by reference, so the bare rethrow carries the extended path.
            e.prefixPath(it.key());
            throw;
        }
    }
}

// Wraps from the innermost step outward: "authentication.enable" with true first gives {enable:
// true}, then {authentication: {enable: true}}. A path without a dot skips the loop.
QVariantMap variantAtPath(QStringView path, const QVariant &value) {
    const QList<QStringView> steps = path.split(u'.');
    QVariant nested = value;
    for (qsizetype i = steps.size() - 1; i > 0; --i)
        nested = QVariantMap{{steps[i].toString(), nested}};
    return QVariantMap{{steps.first().toString(), nested}};
}

} // namespace veltrin::rec
