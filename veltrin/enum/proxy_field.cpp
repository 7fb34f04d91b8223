/*
 * Maps each proxy field to the place of its value in a proxy definition and to the kind of input
 * that edits it. Both facts sit in one constant table, indexed by the field's number in
 * ProxyField. kind reads that table directly, while keyPath goes through a second list that holds
 * the same paths as Qt strings, converted on first use so that later calls need no conversion. The
 * table and the derived list share one order, so a new field needs a row at the same position as
 * its enumerator.
 */
#include "veltrin/enum/enums.h"

#include <iterator>
#include <vector>

namespace veltrin {

namespace {

// One row for each ProxyField. The row doesn't store the field it belongs to; only its position
// says so, and the trailing comments in the table are there to make that position checkable by
// eye.
struct ProxyFieldRow {
    // Holds up to three keys, which is the deepest path in the table: wsHost is "ws-opts",
    // "headers", "Host". A shorter initialiser leaves the remaining slots null, so {"tls"} is one
    // key and two nulls. A path of four keys doesn't compile until the array is made longer.
    const char *path[3]; // parent keys first; unused slots are null
    // Paths may overlap, so the kind can't be worked out from the path: wsHeaders is the whole
    // "headers" map under "ws-opts", while wsHost is the text under "Host" inside that same map.
    ProxyFieldKind kind;
};

// Where each field sits in a proxy definition and which input edits it, in
// declaration order. `obfs` (a choice) and `obfsSecret` (a secret) share the
// key "obfs": different proxy types use it differently.
const ProxyFieldRow kRows[] = {
    {{"username"}, ProxyFieldKind::text},                                  // username
    {{"password"}, ProxyFieldKind::secret},                                // password
    {{"uuid"}, ProxyFieldKind::text},                                      // uuid
    {{"psk"}, ProxyFieldKind::secret},                                     // psk
    {{"key"}, ProxyFieldKind::secret},                                     // key
    {{"private-key"}, ProxyFieldKind::secret},                             // privateKey
    {{"public-key"}, ProxyFieldKind::text},                                // publicKey
    {{"private-key-passphrase"}, ProxyFieldKind::secret},                  // privateKeyPassphrase
    {{"pre-shared-key"}, ProxyFieldKind::secret},                          // preSharedKey
    {{"auth-str"}, ProxyFieldKind::secret},                                // authStr
    {{"cipher"}, ProxyFieldKind::choice},                                  // cipher
    {{"alterId"}, ProxyFieldKind::number},                                 // alterId
    {{"protocol"}, ProxyFieldKind::choice},                                // protocol
    {{"obfs"}, ProxyFieldKind::choice},                                    // obfs
    {{"transport"}, ProxyFieldKind::choice},                               // transport
    {{"up"}, ProxyFieldKind::text},                                        // up
    {{"down"}, ProxyFieldKind::text},                                      // down
    {{"network"}, ProxyFieldKind::choice},                                 // network
    {{"flow"}, ProxyFieldKind::choice},                                    // flow
    {{"ws-opts", "path"}, ProxyFieldKind::text},                           // wsPath
    {{"ws-opts", "headers", "Host"}, ProxyFieldKind::text},                // wsHost
    {{"ws-opts", "headers"}, ProxyFieldKind::map},                         // wsHeaders
    {{"ws-opts", "max-early-data"}, ProxyFieldKind::number},               // wsMaxEarlyData
    {{"ws-opts", "early-data-header-name"}, ProxyFieldKind::text},         // wsEarlyDataHeaderName
    {{"ws-opts", "v2ray-http-upgrade"}, ProxyFieldKind::toggle},           // wsHttpUpgrade
    {{"ws-opts", "v2ray-http-upgrade-fast-open"}, ProxyFieldKind::toggle}, // wsHttpUpgradeFastOpen
    {{"http-opts", "method"}, ProxyFieldKind::text},                       // httpMethod
    {{"http-opts", "path"}, ProxyFieldKind::list},                         // httpPath
    {{"http-opts", "headers", "Host"}, ProxyFieldKind::list},              // httpHost
    {{"http-opts", "headers"}, ProxyFieldKind::map},                       // httpHeaders
    {{"h2-opts", "host"}, ProxyFieldKind::list},                           // h2Host
    {{"h2-opts", "path"}, ProxyFieldKind::text},                           // h2Path
    {{"grpc-opts", "grpc-service-name"}, ProxyFieldKind::text},            // grpcServiceName
    {{"xhttp-opts", "path"}, ProxyFieldKind::text},                        // xhttpPath
    {{"xhttp-opts", "host"}, ProxyFieldKind::text},                        // xhttpHost
    {{"mkcp-opts", "seed"}, ProxyFieldKind::secret},                       // mkcpSeed
    {{"mkcp-opts", "header"}, ProxyFieldKind::choice},                     // mkcpHeader
    {{"mekya-opts", "url"}, ProxyFieldKind::text},                         // mekyaUrl
    {{"headers"}, ProxyFieldKind::map},                                    // headers
    {{"tls"}, ProxyFieldKind::toggle},                                     // tls
    {{"sni"}, ProxyFieldKind::text},                                       // sni
    {{"servername"}, ProxyFieldKind::text},                                // servername
    {{"alpn"}, ProxyFieldKind::list},                                      // alpn
    {{"skip-cert-verify"}, ProxyFieldKind::toggle},                        // skipCertVerify
    {{"client-fingerprint"}, ProxyFieldKind::choice},                      // clientFingerprint
    {{"reality-opts", "public-key"}, ProxyFieldKind::text},                // realityPublicKey
    {{"reality-opts", "short-id"}, ProxyFieldKind::text},                  // realityShortId
    {{"plugin"}, ProxyFieldKind::choice},                                  // plugin
    {{"plugin-opts", "mode"}, ProxyFieldKind::text},                       // pluginMode
    {{"plugin-opts", "host"}, ProxyFieldKind::text},                       // pluginHost
    {{"plugin-opts", "path"}, ProxyFieldKind::text},                       // pluginPath
    {{"plugin-opts", "username"}, ProxyFieldKind::text},                   // pluginUsername
    {{"plugin-opts", "password"}, ProxyFieldKind::secret},                 // pluginPassword
    {{"plugin-opts", "version"}, ProxyFieldKind::number},                  // pluginVersion
    {{"plugin-opts", "version-hint"}, ProxyFieldKind::choice},             // pluginVersionHint
    {{"plugin-opts", "restls-script"}, ProxyFieldKind::text},              // pluginRestlsScript
    {{"plugin-opts", "key"}, ProxyFieldKind::secret},                      // pluginKey
    {{"plugin-opts", "crypt"}, ProxyFieldKind::choice},                    // pluginCrypt
    {{"plugin-opts", "tls"}, ProxyFieldKind::toggle},                      // pluginTls
    {{"plugin-opts", "mux"}, ProxyFieldKind::toggle},                      // pluginMux
    {{"plugin-opts", "skip-cert-verify"}, ProxyFieldKind::toggle},         // pluginSkipCertVerify
    {{"udp-over-tcp"}, ProxyFieldKind::toggle},                            // udpOverTcp
    {{"protocol-param"}, ProxyFieldKind::text},                            // protocolParam
    {{"obfs-param"}, ProxyFieldKind::text},                                // obfsParam
    {{"obfs-password"}, ProxyFieldKind::secret},                           // obfsPassword
    {{"obfs"}, ProxyFieldKind::secret},                                    // obfsSecret
    {{"obfs-opts", "mode"}, ProxyFieldKind::choice},                       // obfsMode
    {{"obfs-opts", "host"}, ProxyFieldKind::text},                         // obfsHost
    {{"version"}, ProxyFieldKind::number},                                 // version
    {{"ports"}, ProxyFieldKind::text},                                     // ports
    {{"hop-interval"}, ProxyFieldKind::text},                              // hopInterval
    {{"congestion-controller"}, ProxyFieldKind::choice},                   // congestionController
    {{"udp-relay-mode"}, ProxyFieldKind::choice},                          // udpRelayMode
    {{"reduce-rtt"}, ProxyFieldKind::toggle},                              // reduceRtt
    {{"ip"}, ProxyFieldKind::text},                                        // ip
    {{"ipv6"}, ProxyFieldKind::text},                                      // ipv6
    {{"allowed-ips"}, ProxyFieldKind::list},                               // allowedIps
    {{"dns"}, ProxyFieldKind::list},                                       // dns
    {{"remote-dns-resolve"}, ProxyFieldKind::toggle},                      // remoteDnsResolve
    {{"mtu"}, ProxyFieldKind::number},                                     // mtu
    {{"tfo"}, ProxyFieldKind::toggle},                                     // tfo
    {{"mptcp"}, ProxyFieldKind::toggle},                                   // mptcp
    {{"interface-name"}, ProxyFieldKind::text},                            // interfaceName
    {{"routing-mark"}, ProxyFieldKind::number},                            // routingMark
    {{"ip-version"}, ProxyFieldKind::choice},                              // ipVersion
};
// Compares counts only. A forgotten row stops the build, but two swapped rows pass, and then each
// of the two fields would read and edit the other's key.
static_assert(std::size(kRows) == EnumMeta<ProxyField>::count);

// The key paths as text, made once on first use.
const std::vector<QStringList> &paths() {
    // The lambda runs once, on the first call, and C++ makes that initialisation safe to enter
    // from several threads. The vector is const and not changed afterwards, so references to its
    // elements stay valid as long as the static lives.
    static const std::vector<QStringList> data = [] {
        std::vector<QStringList> out;
        out.reserve(std::size(kRows));
        // Goes through the rows in order and adds one path for each, which is what lets paths() be
        // indexed by the same number as kRows. Skipping a row here would shift every later field
        // by one.
        for (const ProxyFieldRow &row : kRows) {
            QStringList path;
            for (const char *key : row.path) {
                // Leaves out the unused slots, so the list's length is the real depth: wsPath
                // gives two strings, "ws-opts" and "path", and not a third empty one that a caller
                // would take for another level.
                if (key)
                    path.append(QString::fromLatin1(key));
            }
            out.push_back(path);
        }
        return out;
    }();
    return data;
}

} // namespace

// Returns a reference into the shared list, so callers pay for no copy and must not expect a list
// of their own. The field is used as an index without a range check: wsHost is number 20 and gets
// the path of row 20. A number that isn't a declared ProxyField would read past the end.
const QStringList &keyPath(ProxyField field) { return paths()[size_t(field)]; }

// Needs only the constant table and so doesn't cause the string paths to be built. The same
// precondition holds as for keyPath. obfs and obfsSecret show why callers must ask by field and
// not by key: both have the path "obfs", but the first gives choice and the second gives secret.
ProxyFieldKind kind(ProxyField field) { return kRows[size_t(field)].kind; }

} // namespace veltrin
