/*
 * Builds the configuration the core runs from a profile, the application's settings and the user's
 * overrides, and returns its YAML, the text's MD5 and its sizes. Builder runs a fixed series of
 * steps over one WorkingConfig, which refers to the profile's values until a step changes them;
 * later steps rely on earlier ones, and their order also decides where new keys land in the text.
 * The result is written once, its pieces going to ConcurrentMd5 on the way. The free functions
 * handle MATCH rules, local paths, provider files and number texts, and the tasks run the long
 * work in a worker.
 */
#include "veltrin/workers/real_profile.h"

#include "veltrin/common/file_ext.h"
#include "veltrin/common/host_ext.h"
#include "veltrin/common/text_ext.h"
#include "veltrin/common/worker.h"
#include "veltrin/config/dns.h"
#include "veltrin/config/ntp.h"
#include "veltrin/config/sniffer.h"
#include "veltrin/config/tun.h"
#include "veltrin/profiles/proxy_chain_graph.h"
#include "veltrin/records/record_impl.h"
#include "veltrin/yaml/yaml.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <variant>

namespace veltrin {

const char kDashboardArchiveUrl[] = "https://github.com/Zephyruso/zashboard/releases/latest/download/dist.zip";

namespace {

// The MD5 of a text given in stretches, in order. The first stretch is
// hashed right here; from the second on a thread of its own hashes copies of
// them while the giver goes on, so a long text costs its giver only the
// copies. A single stretch (every short text) never starts the thread. The
// giver waits while a few copies are still unread: a starved hashing thread
// must not gather the whole text a second time.
class ConcurrentMd5 {
public:
    ConcurrentMd5() = default;
    ConcurrentMd5(const ConcurrentMd5 &) = delete;
    ConcurrentMd5 &operator=(const ConcurrentMd5 &) = delete;
    // Also joins when result() was never reached, for instance because the writer threw;
    // destroying a thread that is still joinable would end the program.
    ~ConcurrentMd5() { stop(); }

    void add(std::string_view stretch) {
        // No thread exists yet, so the hash can be used here without a lock.
        if (first_) {
            first_ = false;
            hash_.addData(QByteArrayView(stretch.data(), qsizetype(stretch.size())));
            return;
        }
        {
            // Blocks while kUnread copies are waiting. The piece is then copied into the queue,
            // because a string_view does not own its bytes and the thread reads them later.
            std::unique_lock lock(mutex_);
            drained_.wait(lock, [this] { return queue_.size() < kUnread; });
            queue_.emplace_back(stretch);
        }
        // The piece is queued before the thread starts, and run() checks the queue before it
        // sleeps, so the first start needs no notification.
        if (!thread_.joinable())
            thread_ = std::thread([this] { run(); });
        else
            ready_.notify_one();
    }

    // The hash of everything given; no stretch may follow.
    QByteArray result() {
        // Joining first makes sure every queued piece has been hashed and hands `hash_` back to
        // this thread; reading it earlier would be a data race.
        stop();
        return hash_.result();
    }

private:
    // Once started, this thread is the only user of `hash_` until it is joined, so hashing needs
    // no lock; the mutex guards the queue and `done_`.
    void run() {
        std::unique_lock lock(mutex_);
        while (true) {
            ready_.wait(lock, [this] { return !queue_.empty() || done_; });
            // An empty queue after the wait means `done_` is set. Pieces still queued at that
            // moment are hashed first, so stopping loses nothing.
            if (queue_.empty())
                return;
            const std::string stretch = std::move(queue_.front());
            queue_.pop_front();
            // Hashing happens outside the lock, so the giver can queue the next piece meanwhile.
            lock.unlock();
            drained_.notify_one();
            hash_.addData(QByteArrayView(stretch.data(), qsizetype(stretch.size())));
            lock.lock();
        }
    }

    void stop() {
        // True for a text of one piece, and again in the destructor after result() has already
        // joined.
        if (!thread_.joinable())
            return;
        {
            // Set under the lock so that the change cannot slip in between the thread's check and
            // its sleep, which would lose the wake-up.
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

    // Bounds the memory held: at most 4 pieces waiting plus the one being hashed.
    static constexpr size_t kUnread = 4;

    QCryptographicHash hash_{QCryptographicHash::Md5};
    bool first_ = true;
    std::mutex mutex_;
    std::condition_variable ready_, drained_;
    std::deque<std::string> queue_;
    bool done_ = false;
    std::thread thread_;
};

constexpr char kDefaultDashboard[] = "zashboard";

std::string str(const QString &text) { return text.toStdString(); }

// Sets every key of `over` in `target` (present keys keep their place).
void layOver(Json &target, const Json &over) {
    for (auto it = over.begin(); it != over.end(); ++it)
        target[it.key()] = it.value();
}

[[noreturn]] void typeError(const std::string &where, const char *expected) {
    throw ConfigTypeError("\"" + where + "\" is not " + expected);
}

// Missing and non-list values count as 0, so counting does not fail on a malformed section.
qint64 listLength(const Json *value) { return value && value->is_array() ? qint64(value->size()) : 0; }

// The top-level map being built. A key keeps the input's value by reference
// until the build changes it (copy on write); setting a present key keeps
// its place, a new key goes to the end. The YAML is written entry by entry
// from wherever each value lives, so untouched sections (proxies, groups)
// are never copied.
class WorkingConfig {
public:
    // Null counts as an empty configuration; any other non-map is refused. The slots point into
    // `raw`, which must outlive this object and stay unchanged.
    explicit WorkingConfig(const Json &raw) {
        if (raw.is_null())
            return;
        if (!raw.is_object())
            throw ConfigTypeError("The configuration is not a map");
        for (auto it = raw.begin(); it != raw.end(); ++it) {
            Slot &slot = slots_.emplace_back();
            slot.key = it.key();
            slot.shared = &it.value();
            index_.emplace(slot.key, slots_.size() - 1);
        }
    }

    // The value, or nullptr when the key is missing.
    const Json *find(const std::string &key) const {
        // The result points either into the input or into this map. Finish reading it before
        // changing the same key.
        const auto it = index_.find(key);
        return it == index_.end() ? nullptr : &slots_[it->second].value();
    }
    bool isMap(const std::string &key) const {
        const Json *v = find(key);
        return v && v->is_object();
    }
    // A copy of the section when it is a map, else an empty map: a missing
    // section, or one of another kind, is built anew.
    Json mapOrEmpty(const std::string &key) const {
        // Changes to the copy reach the configuration only through a following set().
        const Json *v = find(key);
        return v && v->is_object() ? *v : Json::object();
    }
    bool isMissingOrNull(const std::string &key) const {
        const Json *v = find(key);
        return !v || v->is_null();
    }

    // The value is taken by copy or move, so it may be derived from the one it replaces. Any
    // reference to the input and any item list the key had are dropped, which leaves `owned` as
    // its single source.
    void set(const std::string &key, Json value) {
        const auto it = index_.find(key);
        if (it != index_.end()) {
            Slot &slot = slots_[it->second];
            slot.shared = nullptr;
            slot.owned = std::move(value);
            slot.items.clear();
            slot.hasItems = false;
            return;
        }
        Slot &slot = slots_.emplace_back();
        slot.key = key;
        slot.owned = std::move(value);
        index_.emplace(key, slots_.size() - 1);
    }

    // The value of a present key, copied out of the input first when it is
    // still shared with it.
    Json &mutableValue(const std::string &key) {
        // at() throws when the key is missing, so callers make sure it is present. A list given
        // through setItems is not reachable here; `owned` is null for such a key.
        Slot &slot = slots_[index_.at(key)];
        if (slot.shared) {
            slot.owned = *slot.shared;
            slot.shared = nullptr;
        }
        return slot.owned;
    }

    // The owned value moved out (for a rewrite that needs a map of its
    // own); put it back with set().
    Json take(const std::string &key) {
        Json out = std::move(mutableValue(key));
        // The slot stays behind holding null, so that a later set() puts the value back in the
        // key's old place.
        slots_[index_.at(key)].owned = nullptr;
        return out;
    }

    // Sets a list given by references to its items (which must outlive
    // this map).
    void setItems(const std::string &key, std::vector<const Json *> items) {
        set(key, nullptr);
        // The set() before this line created the slot or cleared its old value, so the lookup
        // cannot fail.
        Slot &slot = slots_[index_.at(key)];
        slot.items = std::move(items);
        slot.hasItems = true;
    }

    qint64 lengthOf(const std::string &key) const {
        const auto it = index_.find(key);
        if (it == index_.end())
            return 0;
        const Slot &slot = slots_[it->second];
        return slot.hasItems ? qint64(slot.items.size()) : listLength(&slot.value());
    }

    // The entries view the keys and values in place; use them before this map is changed or
    // destroyed.
    std::vector<YamlEntry> entries() const {
        std::vector<YamlEntry> out;
        out.reserve(slots_.size());
        for (const Slot &slot : slots_)
            out.push_back({slot.key, &slot.value(), slot.hasItems ? &slot.items : nullptr});
        return out;
    }

private:
    // A value has one of three sources: `shared` while the input is untouched, `items` when
    // `hasItems` is set, otherwise `owned`.
    struct Slot {
        std::string key;
        const Json *shared = nullptr;
        Json owned;
        std::vector<const Json *> items;
        bool hasItems = false;
        const Json &value() const { return shared ? *shared : owned; }
    };
    std::deque<Slot> slots_; // stable addresses: entries() holds key views
    // Positions in `slots_`. They stay valid because slots are appended but not removed or
    // reordered.
    std::unordered_map<std::string, size_t> index_;
};

// ECMAScript's \s class, for the MATCH pattern.
size_t spaceAt(std::string_view s, size_t i) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b == ' ' || (b >= 0x09 && b <= 0x0D))
        return 1;
    if (b < 0x80)
        return 0;
    // substr shortens itself at the end of the text, so a cut-off sequence compares unequal
    // instead of being read past the end.
    const auto at = [&](std::string_view prefix) { return s.substr(i, prefix.size()) == prefix ? prefix.size() : 0; };
    static constexpr std::string_view kWide[] = {"\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                                 "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
    for (std::string_view w : kWide)
        if (const size_t n = at(w))
            return n;
    // U+2000..U+200A
    if (i + 2 < s.size() && b == 0xE2 && static_cast<unsigned char>(s[i + 1]) == 0x80) {
        const unsigned char c = static_cast<unsigned char>(s[i + 2]);
        if (c >= 0x80 && c <= 0x8A)
            return 3;
    }
    return 0;
}

size_t skipSpaces(std::string_view s, size_t i) {
    while (i < s.size()) {
        const size_t n = spaceAt(s, i);
        if (!n)
            break;
        i += n;
    }
    return i;
}

// The error names the position, counted from 0: a number in fourth place is reported as "rules[3]"
// is not a text.
const std::string &ruleTextAt(const Json &rules, size_t i) {
    const Json &item = rules[i];
    if (!item.is_string())
        typeError("rules[" + std::to_string(i) + "]", "a text");
    return item.get_ref<const std::string &>();
}

std::optional<QString> lastMatchTargetOf(size_t count, const std::function<std::string(size_t)> &textAt) {
    // Goes from the last index down to 0; the test comes before the decrement, so a count of 0
    // does not wrap around. The last usable MATCH rule wins, and one without a target passes the
    // search on to the rules before it.
    for (size_t i = count; i-- > 0;) {
        const std::string text = textAt(i);
        // This cheap test spares a full parse for the many rules that are not MATCH lines.
        if (!isMatchRuleText(text))
            continue;
        const Rule rule = Rule::parse(QString::fromStdString(text), 0);
        if (rule.ruleAction() != RuleAction::MATCH)
            continue;
        const std::optional<QString> &target = rule.ruleTarget();
        if (target && !target->isEmpty())
            return target;
    }
    return std::nullopt;
}

// Such a rule names no real group: its target is the word MATCH, in any case, and computeRules
// replaces it with the target of the final MATCH rule when it knows one.
bool targetsMatch(const Rule &rule) { return rule.ruleTarget() && rule.ruleTarget()->toUpper() == u"MATCH"; }

// Text of a sniffer port: numbers as decimal text, texts unchanged.
Json portText(const Json &port) {
    if (port.is_string())
        return port;
    if (isNumberText(port))
        return std::string(numberTextOf(port));
    // Whole floats keep one decimal, so 8080.0 becomes "8080.0"; others use their JSON form, so
    // 1.5 becomes "1.5".
    if (port.is_number_float()) {
        const double d = port.get<double>();
        if (d == double(qint64(d)))
            return std::to_string(qint64(d)) + ".0";
    }
    return port.dump();
}

// Serves one build: run() moves `ruleItems_` out at the end. It holds references into the state,
// so the state must outlive it.
class Builder {
public:
    explicit Builder(const MakeRealProfileState &state)
        : state_(state), patch_(state.realPatchConfig()), overrides_(state.overrides()), w_(state.rawConfig()) {}

    RealProfile run() {
        // Has to come first: the dashboard step reads the controller address chosen here.
        controller();
        iptablesAndDashboard();
        general();
        tun();
        w_.set("geodata-loader", str(enumName(patch_.geodataLoader())));
        w_.set("geo-auto-update", patch_.geoAutoUpdate());
        w_.set("geo-update-interval", patch_.geoUpdateInterval());
        sniffer();
        if (w_.isMissingOrNull("profile"))
            w_.set("profile", Json::object());
        // Confining runs before injecting, so paths are rewritten for the profile's own providers
        // while injected definitions go in as they were given.
        confineProviders("proxy-providers", "proxies");
        confineProviders("rule-providers", "rules");
        injectUnconfinedProviders("proxy-providers", state_.injectedProxyProviders());
        injectUnconfinedProviders("rule-providers", state_.injectedRuleProviders());
        // Reports a "profile" of the wrong kind as a configuration error before the next line
        // writes into it as a map.
        if (!w_.isMap("profile"))
            typeError("profile", "a map");
        // Overrides whatever the profile says, so the core does not store the selected proxies
        // itself.
        w_.mutableValue("profile")["store-selected"] = false;
        w_.set("geox-url", rec::writeValue(patch_.geoXUrl().raw()));
        w_.set("global-ua", str(patch_.globalUa().value_or(state_.defaultUA())));
        hosts();
        // Must precede the two optional steps below, which change the map it leaves under "dns".
        dns();
        ntp();
        if (state_.appendSystemDns())
            appendSystemDns();
        if (state_.safeMode())
            safeMode();
        computeRules();
        // The state's groups replace the profile's list as a whole; when there are none, the
        // profile's list stays shared and uncopied.
        if (!state_.proxyGroups().isEmpty()) {
            Json groups = Json::array();
            for (const ProxyGroup &group : state_.proxyGroups())
                groups.push_back(group.definition());
            w_.set("proxy-groups", std::move(groups));
        }
        // Runs after the groups are final, so the chains are applied to the list that will really
        // be written.
        proxyChains();
        // The references point at items of the input or at `ownedTexts_`, not into this slot, so
        // replacing the old "rules" value does not invalidate them.
        w_.setItems("rules", std::move(ruleItems_));
        return finish();
    }

private:
    void controller() {
        // Safe mode opens no controller; nor does an address other machines
        // reach without a secret (a subscription's "0.0.0.0:9090" alone
        // would hand the core to anyone on the network).
        const QString controllerAddress =
            state_.safeMode() || opensControllerToOthers(patch_.externalController(), patch_.secret())
                ? QString()
                : patch_.externalController();
        w_.set("external-controller", str(controllerAddress));
        w_.set("secret", str(patch_.secret()));
        // The other ways to reach the controller are blanked, so the address above is the only one
        // a profile can end up with.
        w_.set("external-controller-tls", "");
        w_.set("external-controller-unix", "");
        w_.set("external-controller-pipe", "");
        controllerAddress_ = controllerAddress;
    }

    void iptablesAndDashboard() {
        // An interface name containing a space, such as "eth0 eth1", replaces the whole section by
        // a disabled one, dropping its other keys.
        const Json *table = w_.find("iptables");
        if (table && table->is_object()) {
            const auto inbound = table->find("inbound-interface");
            if (inbound != table->end() && inbound->is_string() &&
                inbound->get_ref<const std::string &>().find(' ') != std::string::npos)
                w_.set("iptables", Json{{"enable", false}});
        }
        // The dashboard is served by the external controller: without a
        // controller address there is nothing to serve it.
        if (controllerAddress_.isEmpty()) {
            w_.set("external-ui", "");
        } else {
            const Json *ui = w_.find("external-ui");
            // localPath gives an empty text for an absolute path, a path with ".." or a value that
            // is not text. Each of these falls back to the default folder together with its
            // download URL, just like a missing key.
            QString folder = ui ? localPath(*ui) : QString();
            if (folder.isEmpty()) {
                w_.set("external-ui-url", kDashboardArchiveUrl);
                folder = QString::fromLatin1(kDefaultDashboard);
            }
            w_.set("external-ui", str(folder));
        }
        const Json *name = w_.find("external-ui-name");
        w_.set("external-ui-name", str(name ? localPath(*name) : QString()));
    }

    void general() {
        // `follow` leaves the profile's own value or its absence alone; the other two modes
        // overwrite it.
        switch (patch_.interfaceNameMode()) {
        case InterfaceNameMode::clear:
            w_.set("interface-name", "");
            break;
        case InterfaceNameMode::follow:
            break;
        case InterfaceNameMode::custom:
            w_.set("interface-name", str(patch_.interfaceName()));
            break;
        }
        w_.set("tcp-concurrent", patch_.tcpConcurrent());
        w_.set("unified-delay", patch_.unifiedDelay());
        w_.set("ipv6", patch_.ipv6());
        w_.set("log-level", str(enumName(patch_.logLevel())));
        // A key the profile lacks goes where it is first set, and the MD5 of
        // the text decides whether the core reloads: these two take their
        // place here and their values below.
        w_.set("port", 0);
        w_.set("socks-port", 0);
        w_.set("keep-alive-interval", patch_.keepAliveInterval());
        w_.set("keep-alive-idle", patch_.keepAliveIdle());
        w_.set("disable-keep-alive", patch_.disableKeepAlive());
        w_.set("routing-mark", patch_.routingMark());
        w_.set("mixed-port", patch_.mixedPort());
        w_.set("port", patch_.port());
        w_.set("socks-port", patch_.socksPort());
        w_.set("redir-port", patch_.redirPort());
        w_.set("tproxy-port", patch_.tproxyPort());
        w_.set("find-process-mode", str(enumName(patch_.findProcessMode())));
        w_.set("allow-lan", patch_.allowLan());
        w_.set("authentication", rec::writeValue(state_.authentication()));
        // An empty list exempts no address range from the authentication set above.
        w_.set("skip-auth-prefixes", Json::array());
        w_.set("mode", str(enumName(patch_.mode())));
    }

    void tun() {
        // Later layers win: the profile's section, the DNS hijack entry, the user's overrides,
        // then the application's settings. Interface detection is switched on after all of them,
        // so none can turn it off.
        Json section = w_.mapOrEmpty("tun");
        section["dns-hijack"] = Json::array({"any:53"});
        layOver(section, overrides_.tun().overrideJson(overrides_.tunOverrideKeys()));
        layOver(section, patch_.tun().coreJson());
        section["auto-detect-interface"] = true;
        if (state_.bypassPrivateRoute()) {
            // The private ranges are appended to the routes already excluded, without removing
            // repeats; a value that is not a list is discarded.
            Json routes = Json::array();
            const auto current = section.find("route-exclude-address");
            if (current != section.end() && current->is_array())
                routes = *current;
            for (const QString &range : privateRoutes())
                routes.push_back(range.toStdString());
            section["route-exclude-address"] = std::move(routes);
        }
        w_.set("tun", std::move(section));
    }

    void sniffer() {
        // Without overrides the section is not touched here, so a missing "sniffer" stays missing
        // and a null one stays null.
        const Json override = overrides_.sniffer().overrideJson(overrides_.snifferOverrideKeys());
        if (!override.empty()) {
            w_.set("sniffer", mergeSnifferOverride(w_.mapOrEmpty("sniffer"), override));
        }
        const Json *section = w_.find("sniffer");
        if (!section || section->is_null())
            return;
        // The first pass checks every entry under "sniff", so a malformed one is refused even if
        // no port needs rewriting.
        if (!section->is_object())
            typeError("sniffer", "a map");
        const auto sniff = section->find("sniff");
        if (sniff == section->end() || sniff->is_null())
            return;
        if (!sniff->is_object())
            typeError("sniffer.sniff", "a map");
        // Stays false when every port is already text; then the section remains shared with the
        // input and is not copied.
        bool needed = false;
        for (auto it = sniff->begin(); it != sniff->end(); ++it) {
            if (!it->is_object())
                typeError("sniffer.sniff." + it.key(), "a map");
            const auto ports = it->find("ports");
            if (ports != it->end() && ports->is_array())
                for (const Json &port : *ports)
                    needed = needed || !port.is_string();
        }
        if (!needed)
            return;
        // From here the section is a copy that may be changed; `section` and `sniff` may still
        // point at the input and are not used again. Ports such as [80, "8000-9000"] become ["80",
        // "8000-9000"].
        for (auto &[protocol, entry] : w_.mutableValue("sniffer")["sniff"].items()) {
            (void)protocol;
            const auto ports = entry.find("ports");
            if (ports == entry.end() || !ports->is_array())
                continue;
            Json texts = Json::array();
            for (const Json &port : *ports)
                texts.push_back(portText(port));
            *ports = std::move(texts);
        }
    }

    // Gives each file-backed provider a path below the profiles folder, replacing any path the
    // profile names. Entries that are not maps pass through unchanged.
    void confineProviders(const std::string &section, const char *kind) {
        const Json *providers = w_.find(section);
        if (!providers || !providers->is_object())
            return;
        Json confined = Json::object();
        for (auto it = providers->begin(); it != providers->end(); ++it) {
            Json entry = it.value();
            if (entry.is_object()) {
                const auto type = entry.find("type");
                // Inline providers carry their content in the configuration and need no file. A
                // missing or non-text type counts as not inline and gets a path.
                const bool isInline = type != entry.end() && type->is_string() && *type == "inline";
                if (!isInline) {
                    const QString name = QString::fromStdString(it.key());
                    const auto url = entry.find("url");
                    const QString urlText = url != entry.end() && url->is_string()
                                                ? QString::fromStdString(url->get_ref<const std::string &>())
                                                : QString();
                    const QString kindText = QString::fromLatin1(kind);
                    const QString path = providerFilePath(state_.profilesPath(), state_.profileId(), kindText,
                                                          QString::fromStdString(section), name, urlText);
                    // Older files sit in the same folder under the MD5 of the URL alone. Moving
                    // one to the new name keeps the downloaded content in use.
                    if (!urlText.isEmpty())
                        migrateLegacyProviderFile(QFileInfo(path).path() + u'/' + toMd5(urlText), path);
                    entry["path"] = path.toStdString();
                }
            }
            confined[it.key()] = std::move(entry);
        }
        // Replaces the section only now, because `providers` may point at the very value this
        // overwrites.
        w_.set(section, std::move(confined));
    }

    void injectUnconfinedProviders(const std::string &section, const JsonMap &injected) {
        if (injected.isEmpty())
            return;
        // Injected providers go first and the profile's are laid over them: for a shared name the
        // profile's definition wins but stands in the injected one's place.
        Json merged = Json::object();
        for (const auto &[name, definition] : injected)
            merged[name.toStdString()] = definition;
        if (const Json *own = w_.find(section); own && own->is_object())
            layOver(merged, *own);
        w_.set(section, std::move(merged));
    }

    void hosts() {
        // A value of the wrong kind is replaced only when there are hosts to add; otherwise it is
        // left for the core to judge.
        if (w_.isMissingOrNull("hosts") || (!patch_.hosts().isEmpty() && !w_.isMap("hosts")))
            w_.set("hosts", Json::object());
        if (patch_.hosts().isEmpty())
            return;
        Json &hosts = w_.mutableValue("hosts");
        for (const auto &[host, value] : patch_.hosts()) {
            // A value with separators becomes a list of texts, any other a single text. An entry
            // for a host the profile already has is replaced.
            const auto split = splitByMultipleSeparators(value);
            if (const auto *parts = std::get_if<QStringList>(&split))
                hosts[host.toStdString()] = rec::writeValue(*parts);
            else
                hosts[host.toStdString()] = value.toStdString();
        }
    }

    void dns() {
        Json section = w_.mapOrEmpty("dns");
        const auto enable = section.find("enable");
        // Anything but a literal true counts as switched off, including a missing key and the text
        // "true"; the section then receives working defaults.
        if (enable == section.end() || !enable->is_boolean() || !enable->get<bool>()) {
            const Json defaults = {
                {"enable", true}, {"enhanced-mode", "fake-ip"}, {"nameserver", rec::writeValue(Dns().nameserver())}};
            section = mergeDnsOverride(section, defaults);
        }
        // Merged after the defaults, so the user's overrides have the last word.
        section = mergeDnsOverride(
            section, overrides_.dns().overrideJson(overrides_.dnsOverrideKeys(), state_.keepEmptyDnsOverrides()));
        // Checks the merged section, so servers that come from an override are held to the same
        // rule as the profile's.
        checkNameservers(section);
        w_.set("dns", std::move(section));
    }

    // "nameserver" is a list of texts, or missing or null. Checked on every
    // build, not only when the system resolver is appended: the same
    // profile is accepted or refused whatever the settings say.
    static void checkNameservers(const Json &dns) {
        const auto found = dns.find("nameserver");
        if (found == dns.end() || found->is_null())
            return;
        if (!found->is_array())
            typeError("dns.nameserver", "a list");
        for (size_t i = 0; i < found->size(); ++i)
            if (!(*found)[i].is_string())
                typeError("dns.nameserver[" + std::to_string(i) + "]", "a text");
    }

    void ntp() {
        const Json override = overrides_.ntp().overrideJson(overrides_.ntpOverrideKeys());
        // Without overrides the section is left alone, so no "ntp" key appears that the profile
        // did not have.
        if (override.empty())
            return;
        Json section = w_.mapOrEmpty("ntp");
        layOver(section, override);
        w_.set("ntp", std::move(section));
    }

    void appendSystemDns() {
        Json &dns = w_.mutableValue("dns"); // dns() always leaves a map, its servers checked
        const auto found = dns.find("nameserver");
        Json servers = found != dns.end() && !found->is_null() ? *found : Json::array();
        for (const Json &server : servers)
            if (server == "system://")
                return;
        servers.push_back("system://");
        dns["nameserver"] = std::move(servers);
    }

    void safeMode() {
        // Missing keys are created as well, so the result does not depend on which of them the
        // profile had. Each gets the empty or disabled form of its section.
        w_.set("listeners", Json::array());
        w_.set("tunnels", Json::array());
        w_.set("ss-config", "");
        w_.set("vmess-config", "");
        w_.set("tuic-server", Json{{"enable", false}});
        w_.set("iptables", Json{{"enable", false}});
        w_.mutableValue("dns")["listen"] = "";
        // Only an existing map is changed; safe mode does not add an "ntp" section.
        if (w_.isMap("ntp"))
            w_.mutableValue("ntp")["write-to-system"] = false;
    }

    // The final rule texts, as references: items of the profile's own list stay
    // where they are, so a list of 100,000 rules is never copied.
    void computeRules() {
        // The state's own rules end the matter: the profile's list is then neither checked nor
        // used, and the added rules and the MATCH target are ignored.
        if (!state_.rules().isEmpty()) {
            for (const Rule &rule : state_.rules())
                addOwned(rule.rawValue().toStdString());
            return;
        }
        // Static because `profileRules` is a reference and needs something to refer to when the
        // profile has no rules.
        static const Json kNoRules = Json::array();
        const Json *own = w_.find("rules");
        const Json &profileRules = own && !own->is_null() ? *own : kNoRules;
        if (!profileRules.is_array())
            typeError("rules", "a list");
        std::optional<std::string> target;
        if (state_.matchTarget()) {
            // A target made of blanks counts as none, so the profile's MATCH lines keep theirs.
            const QString trimmed = state_.matchTarget()->trimmed();
            if (!trimmed.isEmpty())
                target = trimmed.toStdString();
        }
        // Every item must be a text; MATCH lines point at the target.
        std::vector<const Json *> profileItems;
        profileItems.reserve(profileRules.size());
        // One text serves all MATCH lines: with the target "Auto", both "MATCH,DIRECT" and
        // "match,Other" turn into the same "MATCH,Auto" item.
        const Json *matchLine = nullptr;
        for (size_t i = 0; i < profileRules.size(); ++i) {
            const std::string &text = ruleTextAt(profileRules, i);
            if (target && isMatchRuleText(text)) {
                if (!matchLine)
                    matchLine = &ownedTexts_.emplace_back("MATCH," + *target);
                profileItems.push_back(matchLine);
            } else {
                profileItems.push_back(&profileRules[i]);
            }
        }
        if (!state_.addedRules().isEmpty()) {
            std::optional<QString> added;
            if (target) {
                added = QString::fromStdString(*target);
            } else {
                // The profile's list is searched for its MATCH target only if some added rule asks
                // for it, which spares long lists the scan.
                bool anyMatch = false;
                for (const Rule &rule : state_.addedRules())
                    anyMatch = anyMatch || targetsMatch(rule);
                if (anyMatch)
                    added = lastMatchTargetOf(
                        profileItems.size(), [&](size_t i) { return profileItems[i]->get_ref<const std::string &>(); });
            }
            for (const Rule &rule : state_.addedRules()) {
                // If no target was found, a rule aimed at MATCH stays as written.
                const Rule effective = added && targetsMatch(rule) ? rule.copyWith({.ruleTarget = *added}) : rule;
                addOwned(effective.rawValue().toStdString());
            }
        }
        // Added rules are already in `ruleItems_`, so they end up in front of the profile's. The
        // core takes the first rule that matches, so this order gives them precedence.
        ruleItems_.insert(ruleItems_.end(), profileItems.begin(), profileItems.end());
    }

    // The pointer stays valid as more texts follow, because appending to a deque does not move its
    // elements.
    void addOwned(std::string text) { ruleItems_.push_back(&ownedTexts_.emplace_back(std::move(text))); }

    void proxyChains() {
        // Returns before anything is taken, so without chains the proxies stay shared with the
        // input.
        if (!hasEnabledProxyChain(state_.proxyChains()))
            return;
        // The rewrite sees the two lists it changes and the providers it
        // checks the chains against.
        Json config = Json::object();
        for (const char *key : {"proxies", "proxy-groups"})
            if (w_.find(key))
                config[key] = w_.take(key);
        // Copied instead of taken, because it serves only as a reference for the checks and is not
        // put back.
        if (const Json *providers = w_.find("proxy-providers"))
            config["proxy-providers"] = *providers;
        applyProxyChains(config, state_.proxyChains());
        // Puts the lists back into the slots take() left, so both keys keep their place in the
        // text.
        for (const char *key : {"proxies", "proxy-groups"})
            if (config.contains(key))
                w_.set(key, std::move(config[key]));
    }

    RealProfile finish() {
        RealProfile out;
        // The hash reads the text as it is written, on a thread of its own
        // once the text is long, instead of after the writer in series.
        ConcurrentMd5 md5;
        // The hash covers the pieces the writer hands over, in order; result() on the next line
        // may be called only once writing has ended.
        out.yaml = writeYamlEntries(w_.entries(), [&](std::string_view stretch) { md5.add(stretch); });
        out.md5 = QString::fromLatin1(md5.result().toHex());
        // Read after all steps, so the sizes are those of the built configuration and include
        // added rules, not those of the profile.
        out.counts = {w_.lengthOf("proxy-groups"), w_.lengthOf("proxies"), w_.lengthOf("rules")};
        return out;
    }

    const MakeRealProfileState &state_;
    const PatchClashConfig &patch_;
    const ProfileOverrides &overrides_;
    WorkingConfig w_;
    // Empty when no controller is opened, which also switches the dashboard off.
    QString controllerAddress_;
    std::deque<Json> ownedTexts_; // rule texts the build made (stable addresses)
    std::vector<const Json *> ruleItems_;
};

} // namespace

// Applies the build's counting rule to a plain configuration: a missing or non-list section is 0,
// and a value that is not a map gives three zeros.
ConfigCounts configCountsOf(const Json &config) {
    if (!config.is_object())
        return {};
    const auto length = [&](const char *key) {
        const auto it = config.find(key);
        return it == config.end() ? 0 : listLength(&*it);
    };
    return {length("proxy-groups"), length("proxies"), length("rules")};
}

// Accepts "MATCH", " Match , X" and "match,X"; refuses "MATCHER", because after the word only
// white space, a comma or the end may follow.
bool isMatchRuleText(std::string_view text) {
    size_t i = skipSpaces(text, 0);
    static constexpr std::string_view kWord = "match";
    // skipSpaces does not go past the end, so the subtraction cannot wrap, and this check keeps
    // the loop below inside the text.
    if (text.size() - i < kWord.size())
        return false;
    for (char c : kWord) {
        const char t = text[i++];
        // Compares with the lower and upper case letter directly, so the result does not depend on
        // a locale.
        if (t != c && t != c - ('a' - 'A'))
            return false;
    }
    i = skipSpaces(text, i);
    return i == text.size() || text[i] == ',';
}

std::optional<QString> lastMatchTarget(const QStringList &rules) {
    return lastMatchTargetOf(size_t(rules.size()), [&](size_t i) { return rules[qsizetype(i)].toStdString(); });
}

// The list is read from its end and only as far as needed: a non-text item throws if the search
// reaches it, but goes unnoticed before the rule that was found.
std::optional<QString> lastMatchTarget(const Json &rules) {
    if (!rules.is_array())
        return std::nullopt;
    return lastMatchTargetOf(rules.size(), [&](size_t i) { return ruleTextAt(rules, i); });
}

// Returns the text unchanged if it is a relative path that stays below its folder, otherwise an
// empty text. It judges the text alone and does not look at the file system.
QString localPath(const Json &value) {
    if (!value.is_string())
        return {};
    const QString text = QString::fromStdString(value.get_ref<const std::string &>());
    if (text.isEmpty() || text.startsWith(u'/') || text.startsWith(u'\\'))
        return {};
    // A drive letter ("C:", "C:\x", "C:x") or a path of another root.
    if (text.size() >= 2 && text[1] == u':' && text[0].isLetter() && text[0].unicode() < 0x80)
        return {};
    // What counts as absolute here depends on the platform; the tests above refuse leading
    // slashes, backslashes and drive letters on all of them.
    if (QDir::isAbsolutePath(text))
        return {};
    // Only a whole part equal to ".." is refused, with either slash as separator: "a/../b" and
    // "a\\..\\b" fail, "a..b" passes.
    for (const QString &part : text.split(QRegularExpression(QStringLiteral("[/\\\\]"))))
        if (part == u"..")
            return {};
    return text;
}

QString providerFilePath(const QString &profilesPath, qint64 profileId, const QString &kind, const QString &section,
                         const QString &name, const QString &url) {
    // With a URL the key covers name and URL, so a changed URL leads to a new file instead of the
    // old content. Without one, section and name identify the provider. Hashing keeps slashes and
    // other characters of a name out of the path.
    const QString key = url.isEmpty() ? section + u'/' + name : name + u'@' + url;
    return profilesPath + QStringLiteral("/providers/") + QString::number(profileId) + u'/' + kind + u'/' + toMd5(key);
}

void migrateLegacyProviderFile(const QString &oldPath, const QString &newPath) {
    if (oldPath == newPath)
        return;
    const QFileInfo target(newPath);
    // An existing target is not overwritten. exists() follows links and reports a dangling one as
    // absent, hence the separate link test.
    if (target.exists() || target.isSymLink() || !QFileInfo::exists(oldPath))
        return;
    try {
        // The folder must exist before the rename. If it cannot be made, the old file stays where
        // it is and the build goes on.
        ensurePrivateDir(target.path());
    } catch (const FileSystemException &) {
        return;
    }
    QFile::rename(oldPath, newPath); // a failure leaves the old file; the provider is downloaded again
}

Json withProfileNumberTexts(Json config, const QString &profilePath) {
    // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB; a larger profile is not read a second
    // time and keeps the numbers it has.
    constexpr qint64 kMaxProfileBytes = qint64(64) << 20;
    QFile file(profilePath);
    // A missing file fails at open() and hands the configuration back unchanged, as the other two
    // conditions do.
    if (!config.is_object() || file.size() > kMaxProfileBytes || !file.open(QIODevice::ReadOnly))
        return config;
    const QByteArray bytes = file.readAll();
    // The file is parsed again just for the way its numbers are written; `config` remains the
    // result and takes those texts over. A YAML error leaves it as the core gave it.
    try {
        const Json source =
            loadPlainYaml(std::string_view(bytes.constData(), size_t(bytes.size())), YamlNumbers::textsOnly);
        restoreNumberTexts(config, source);
    } catch (const YamlException &) {
        // The core read the file; what it gave stands.
    }
    return config;
}

QCoro::Task<Json> profileNumberTextsTask(Json config, QString profilePath) {
    // The closure is mutable so that the configuration can be moved out of it; in a const closure
    // std::move would silently copy.
    return runInWorker([config = std::move(config), profilePath = std::move(profilePath)]() mutable {
        return withProfileNumberTexts(std::move(config), profilePath);
    });
}

RealProfile buildRealProfile(const MakeRealProfileState &state) { return Builder(state).run(); }

QCoro::Task<RealProfile> makeRealProfileTask(MakeRealProfileState state) {
    // The record shares its data: the worker holds the same immutable value.
    return runInWorker([input = std::move(state)] { return buildRealProfile(input); });
}

} // namespace veltrin
