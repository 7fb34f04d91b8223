/*
 * Builds the default lists and download URLs as Qt strings from the header's constants, afresh on
 * each call.
 */
#include "veltrin/config/config_defaults.h"

namespace veltrin::configDefaults {

QStringList dnsNameservers() { return {QString::fromLatin1(kGoogleDohUrl), QString::fromLatin1(kCloudflareDohUrl)}; }

QStringList fakeIpFilterHosts() {
    return {QString::fromLatin1(kConnectivityDnsProbeHost), QString::fromLatin1(kConnectivityWebProbeHost),
            QString::fromLatin1(kConnectivityTestHost)};
}

QString geodataUrl(const QString &fileName) {
    // The release path ends with a slash, so the file name follows it directly.
    return QString::fromLatin1(kGeodataHost) + QString::fromLatin1(kGeodataReleasePath) + fileName;
}

} // namespace veltrin::configDefaults
