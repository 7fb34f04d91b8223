#include "veltrin/records/record_view.h"

#include "veltrin/common/json.h"
#include "veltrin/records/values.h"

#include <QDateTime>
#include <QVariantList>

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

QVariantMap toVariantMap(const RecordView &view, const void *data) {
    QVariantMap out;
    for (qsizetype i = 0; i < view.names.size(); ++i)
        out.insert(view.names[i], view.values[std::size_t(i)](data));
    return out;
}

} // namespace veltrin::rec
