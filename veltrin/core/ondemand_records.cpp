#include "veltrin/core/ondemand_records.h"

#include "veltrin/enum/enums.h"
#include "veltrin/models/record_impl.h"

#include <cmath>
#include <string_view>

namespace veltrin::ondemand_records {

namespace ond = simdjson::ondemand;

namespace {

QString text(ond::value value) {
    const std::string_view s = value.get_string();
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// An integer field: any JSON number, a fraction cut toward zero; numbers out
// of the 64-bit range are left to the strict reader.
qint64 integer(ond::value value) {
    ond::number n = value.get_number();
    switch (n.get_number_type()) {
    case ond::number_type::signed_integer: return n.get_int64();
    case ond::number_type::floating_point_number: {
        const double d = std::trunc(n.get_double());
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            throw Unsupported{};
        return qint64(d);
    }
    default: throw Unsupported{};
    }
}

QStringList texts(ond::value value) {
    QStringList out;
    for (ond::value v : value.get_array()) {
        if (v.type() != ond::json_type::string)
            throw Unsupported{};
        out.append(text(v));
    }
    return out;
}

bool isNull(ond::value value) {
    if (value.type() != ond::json_type::null)
        return false;
    if (!bool(value.is_null()))
        throw Unsupported{};
    return true;
}

QString textField(ond::value value) {
    if (value.type() != ond::json_type::string)
        throw Unsupported{};
    return text(value);
}

Metadata metadata(ond::object object) {
    Metadata::Data d;
    for (ond::field field : object) {
        const std::string_view key = field.unescaped_key();
        ond::value v = field.value();
        if (isNull(v)) {
            // null restores the default, as the strict reader does
            const Metadata::Data defaults;
            if (key == "uid") d.uid = defaults.uid;
            else if (key == "dnsMode") d.dnsMode = std::nullopt;
            else if (key == "sourceGeoIP") d.sourceGeoIP = {};
            else if (key == "destinationGeoIP") d.destinationGeoIP = {};
            else if (key == "network") d.network = {};
            else if (key == "sourceIP") d.sourceIP = {};
            else if (key == "sourcePort") d.sourcePort = {};
            else if (key == "destinationIP") d.destinationIP = {};
            else if (key == "destinationPort") d.destinationPort = {};
            else if (key == "host") d.host = {};
            else if (key == "process") d.process = {};
            else if (key == "processPath") d.processPath = {};
            else if (key == "remoteDestination") d.remoteDestination = {};
            else if (key == "destinationIPASN") d.destinationIPASN = {};
            else if (key == "sourceIPASN") d.sourceIPASN = {};
            else if (key == "specialRules") d.specialRules = {};
            else if (key == "specialProxy") d.specialProxy = {};
            continue;
        }
        if (key == "uid") d.uid = integer(v);
        else if (key == "network") d.network = textField(v);
        else if (key == "sourceIP") d.sourceIP = textField(v);
        else if (key == "sourcePort") d.sourcePort = textField(v);
        else if (key == "destinationIP") d.destinationIP = textField(v);
        else if (key == "destinationPort") d.destinationPort = textField(v);
        else if (key == "host") d.host = textField(v);
        else if (key == "dnsMode") {
            const std::optional<DnsMode> mode = enumFromWire<DnsMode>(textField(v));
            if (!mode)
                throw Unsupported{};
            d.dnsMode = mode;
        } else if (key == "process") d.process = textField(v);
        else if (key == "processPath") d.processPath = textField(v);
        else if (key == "remoteDestination") d.remoteDestination = textField(v);
        else if (key == "sourceGeoIP") d.sourceGeoIP = texts(v);
        else if (key == "destinationGeoIP") d.destinationGeoIP = texts(v);
        else if (key == "destinationIPASN") d.destinationIPASN = textField(v);
        else if (key == "sourceIPASN") d.sourceIPASN = textField(v);
        else if (key == "specialRules") d.specialRules = textField(v);
        else if (key == "specialProxy") d.specialProxy = textField(v);
        else walk(v);
    }
    return Metadata(std::move(d));
}

} // namespace

TrackerInfo trackerInfo(ond::object object) {
    auto d = rec::Access::blank<TrackerInfo::Data>();
    bool id = false, start = false, meta = false, chains = false, rule = false, rulePayload = false;
    for (ond::field field : object) {
        const std::string_view key = field.unescaped_key();
        ond::value v = field.value();
        if (isNull(v)) {
            if (key == "id") id = false;
            else if (key == "start") start = false;
            else if (key == "metadata") meta = false;
            else if (key == "chains") chains = false;
            else if (key == "rule") rule = false;
            else if (key == "rulePayload") rulePayload = false;
            else if (key == "upload") d.upload = 0;
            else if (key == "download") d.download = 0;
            else if (key == "downloadSpeed") d.downloadSpeed = std::nullopt;
            else if (key == "uploadSpeed") d.uploadSpeed = std::nullopt;
            continue;
        }
        if (key == "id") {
            d.id.value = textField(v);
            id = true;
        } else if (key == "upload") {
            d.upload = integer(v);
        } else if (key == "download") {
            d.download = integer(v);
        } else if (key == "start") {
            if (v.type() != ond::json_type::string)
                throw Unsupported{};
            const std::optional<DateTime> parsed = [&]() -> std::optional<DateTime> {
                try {
                    return DateTime::parseUtf8(std::string_view(v.get_string()));
                } catch (const FormatError &) {
                    return std::nullopt;
                }
            }();
            if (!parsed)
                throw Unsupported{};
            d.start.value = *parsed;
            start = true;
        } else if (key == "metadata") {
            if (v.type() != ond::json_type::object)
                throw Unsupported{};
            d.metadata.value = metadata(v.get_object());
            meta = true;
        } else if (key == "chains") {
            if (v.type() != ond::json_type::array)
                throw Unsupported{};
            d.chains.value = texts(v);
            chains = true;
        } else if (key == "rule") {
            d.rule.value = textField(v);
            rule = true;
        } else if (key == "rulePayload") {
            d.rulePayload.value = textField(v);
            rulePayload = true;
        } else if (key == "downloadSpeed") {
            d.downloadSpeed = integer(v);
        } else if (key == "uploadSpeed") {
            d.uploadSpeed = integer(v);
        } else {
            walk(v);
        }
    }
    if (!(id && start && meta && chains && rule && rulePayload))
        throw Unsupported{};
    return TrackerInfo(std::move(d));
}

QList<TrackerInfo> trackerInfosOf(ond::value result) {
    QList<TrackerInfo> out;
    if (result.type() != ond::json_type::object) {
        walk(result);
        return out;
    }
    bool seen = false;
    for (ond::field field : result.get_object()) {
        const std::string_view key = field.unescaped_key();
        ond::value v = field.value();
        if (key != "connections") {
            walk(v);
            continue;
        }
        if (seen) // a repeated key: the strict reader keeps the last one
            throw Unsupported{};
        seen = true;
        if (v.type() != ond::json_type::array) {
            walk(v);
            continue;
        }
        for (ond::value element : v.get_array()) {
            if (element.type() == ond::json_type::object)
                out.append(trackerInfo(element.get_object()));
            else
                walk(element);
        }
    }
    return out;
}

Json toJson(ond::value value) {
    switch (value.type()) {
    case ond::json_type::object: {
        Json out = Json::object();
        for (ond::field field : value.get_object()) {
            const std::string_view key = field.unescaped_key();
            out[std::string(key)] = toJson(field.value());
        }
        return out;
    }
    case ond::json_type::array: {
        Json out = Json::array();
        for (ond::value item : value.get_array())
            out.push_back(toJson(item));
        return out;
    }
    case ond::json_type::string: return Json(std::string(std::string_view(value.get_string())));
    case ond::json_type::boolean: return Json(bool(value.get_bool()));
    case ond::json_type::null:
        if (!bool(value.is_null()))
            throw Unsupported{};
        return Json();
    case ond::json_type::number: {
        ond::number n = value.get_number();
        switch (n.get_number_type()) {
        case ond::number_type::signed_integer: return Json(std::int64_t(n.get_int64()));
        case ond::number_type::unsigned_integer: return Json(std::uint64_t(n.get_uint64()));
        case ond::number_type::floating_point_number: return Json(n.get_double());
        }
        throw Unsupported{};
    }
    }
    throw Unsupported{};
}

void walk(ond::value value) {
    switch (value.type()) {
    case ond::json_type::object:
        for (ond::field field : value.get_object()) {
            std::string_view key = field.unescaped_key();
            (void)key;
            walk(field.value());
        }
        return;
    case ond::json_type::array:
        for (ond::value item : value.get_array())
            walk(item);
        return;
    case ond::json_type::string: (void)std::string_view(value.get_string()); return;
    case ond::json_type::boolean: (void)bool(value.get_bool()); return;
    case ond::json_type::null:
        if (!bool(value.is_null()))
            throw Unsupported{};
        return;
    case ond::json_type::number: (void)value.get_number().value(); return;
    }
}

} // namespace veltrin::ondemand_records
