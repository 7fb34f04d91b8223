#pragma once

// Defaults of the core configuration that name outside services: the
// resolvers, probe hosts, time server, geodata downloads and the test URL.
// They live here, and only here, because several records must agree on
// them: a profile's overrides equal to the default record are stored as
// NULL, so a default that differed between two builders of the same record
// would turn "no overrides" into stored data.

#include <QString>
#include <QStringList>

namespace veltrin::configDefaults {

// DNS-over-HTTPS query URLs of Google Public DNS and Cloudflare's public
// resolver, in that order: the default "nameserver" list of a DNS section.
inline constexpr char kGoogleDohUrl[] = "https://dns.google/dns-query";
inline constexpr char kCloudflareDohUrl[] = "https://cloudflare-dns.com/dns-query";
QStringList dnsNameservers();

// The hosts that Windows' network connectivity status indicator resolves
// (the DNS probe first, then the two web probes). Answering them with fake
// addresses makes the system report "no internet", so they head the default
// "fake-ip-filter" list.
inline constexpr char kConnectivityDnsProbeHost[] = "dns.msftncsi.com";
inline constexpr char kConnectivityWebProbeHost[] = "www.msftncsi.com";
inline constexpr char kConnectivityTestHost[] = "www.msftconnecttest.com";
QStringList fakeIpFilterHosts();

// A public NTP pool: the default server of the core's NTP section.
inline constexpr char kNtpServer[] = "pool.ntp.org";

// Where the core project's geodata rule sets are released; the download
// URLs are this host, the release path and the file name.
inline constexpr char kGeodataHost[] = "https://github.com";
inline constexpr char kGeodataReleasePath[] = "/MetaCubeX/meta-rules-dat/releases/download/latest/";
QString geodataUrl(const QString &fileName);

// The connectivity-check endpoint that delay tests use when the settings
// name none; a proxy provider's health check without a URL uses it too.
inline constexpr char kDefaultTestUrl[] = "https://www.gstatic.com/generate_204";

// The public IP-information services the core asks for the outbound
// address, in the order it tries them; each answers JSON whose fields the
// outbound-IP readers name (IpInfo).
inline constexpr char kIpApiUrl[] = "http://ip-api.com/json";
inline constexpr char kIpInfoUrl[] = "https://ipinfo.io/json";
inline constexpr char kIpQueryUrl[] = "https://api.ipquery.io/?format=json";
inline constexpr char kSeeIpUrl[] = "https://api.seeip.org/geoip";
inline constexpr char kIdentMeUrl[] = "https://ident.me/json";

} // namespace veltrin::configDefaults
