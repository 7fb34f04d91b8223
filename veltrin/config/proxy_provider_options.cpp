/*
 * Turns the stored options of a proxy provider into the keys added to its core definition. Both
 * nested blocks take the same path: empty texts become unset, the result is compared with a
 * default record, and a block equal to it is left out. Options go through one helper, so an unset
 * one leaves no key behind.
 */
#include "veltrin/config/proxy_provider_options.h"

#include "veltrin/config/config_defaults.h"
#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(ProviderHealthCheck, VELTRIN_PROVIDER_HEALTH_CHECK_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ProviderHealthCheck)
VELTRIN_RECORD_IMPL(ProviderOverride, VELTRIN_PROVIDER_OVERRIDE_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ProviderOverride)
VELTRIN_RECORD_IMPL(ProxyProviderOptions, VELTRIN_PROXY_PROVIDER_OPTIONS_FIELDS)
VELTRIN_RECORD_JSON_IMPL(ProxyProviderOptions)

namespace {

// An empty text counts as not set.
std::optional<QString> unlessEmpty(const std::optional<QString> &text) {
    return text && !text->isEmpty() ? text : std::nullopt;
}

template <typename T> void putIfSet(Json &out, const char *key, const std::optional<T> &value) {
    if (value)
        out[key] = rec::writeValue(*value);
}

} // namespace

Json ProxyProviderOptions::definition() const {
    Json out = Json::object();

    // Without this step a url of "" would differ from the default record and produce a block.
    const ProviderHealthCheck check = healthCheck().copyWith(
        {.url = unlessEmpty(healthCheck().url()), .expectedStatus = unlessEmpty(healthCheck().expectedStatus())});
    if (check != ProviderHealthCheck()) {
        Json block = Json::object();
        block["enable"] = true;
        // A check with just an interval of 300 is written with enable, this default URL and the
        // interval.
        block["url"] = check.url().value_or(QString::fromLatin1(configDefaults::kDefaultTestUrl)).toStdString();
        putIfSet(block, "interval", check.interval());
        putIfSet(block, "timeout", check.timeout());
        putIfSet(block, "lazy", check.lazy());
        putIfSet(block, "expected-status", check.expectedStatus());
        out["health-check"] = std::move(block);
    }

    // The filters skip unlessEmpty: a set but empty text is written as it stands.
    putIfSet(out, "filter", filter());
    putIfSet(out, "exclude-filter", excludeFilter());

    const ProviderOverride block =
        proxyOverride().copyWith({.additionalPrefix = unlessEmpty(proxyOverride().additionalPrefix()),
                                  .additionalSuffix = unlessEmpty(proxyOverride().additionalSuffix())});
    // A prefix of "" alone yields no override key, while udp set to false still counts as set and
    // is written.
    if (block != ProviderOverride()) {
        Json o = Json::object();
        putIfSet(o, "additional-prefix", block.additionalPrefix());
        putIfSet(o, "additional-suffix", block.additionalSuffix());
        putIfSet(o, "udp", block.udp());
        putIfSet(o, "skip-cert-verify", block.skipCertVerify());
        putIfSet(o, "ip-version", block.ipVersion());
        out["override"] = std::move(o);
    }
    return out;
}

} // namespace veltrin
