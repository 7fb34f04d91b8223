#include "veltrin/records/salvage.h"

#include "veltrin/common/json.h"

#include <string>
#include <utility>
#include <vector>

namespace veltrin::salvage {

namespace {

thread_local int probeDepth = 0;

// The candidate is built in place: `root` is the whole top-level object as
// it stands, and each level fills its own container inside it. So "the
// outer candidate with this entry set to the value" is simply `root` after
// setting the entry, and no candidate is ever copied.
class Salvager {
public:
    Salvager(const std::function<bool(const Json &)> &accepts) : accepts_(accepts) {}

    Json root = Json::object();

    void entries(const Json &source, Json &target, const QString &prefix, QStringList &dropped) {
        // Until the object is accepted as it stands, its entries are taken
        // in order, each judged with the ones kept before it: a value that
        // the object cannot do without (a required field) settles here.
        auto it = source.begin();
        bool standing = accepted();
        for (; !standing && it != source.end(); ++it)
            standing = grow(it, target, prefix, dropped);
        if (it == source.end() || entriesOneByOne(it, source.end(), target, prefix, dropped))
            return;
        for (; it != source.end(); ++it)
            grow(it, target, prefix, dropped);
    }

    void items(const Json &source, Json &target, const QString &path, QStringList &dropped) {
        if (source.size() > 1 && itemsOneByOne(source, target, path, dropped))
            return;
        target = Json::array();
        for (size_t i = 0; i < source.size(); ++i) {
            const QString itemPath = path + u'[' + QString::number(i) + u']';
            target.push_back(source[i]);
            if (accepted())
                continue;
            if (!rebuild(source[i], target.back(), itemPath, dropped)) {
                target.erase(target.size() - 1);
                dropped.append(itemPath);
            }
        }
    }

private:
    bool accepted() { return accepts_(root); }

    // Adds one entry to the object being built and judges it with the
    // entries kept so far. True when the object is then accepted.
    bool grow(Json::const_iterator it, Json &target, const QString &prefix, QStringList &dropped) {
        const QString path = entryPath(prefix, it.key());
        Json &slot = target[it.key()];
        slot = it.value();
        if (accepted() || rebuild(it.value(), slot, path, dropped))
            return true;
        target.erase(it.key());
        dropped.append(path);
        return false;
    }

    // The rest of an object that is accepted as it stands. Judging each
    // entry with every entry kept before it decodes all of those again for
    // each probe below it: a damaged list next to a long sound one costs
    // damaged items times the size of the rest. Each entry is judged on
    // the accepted part instead (the rest of the candidate as it stands),
    // and the entries kept are then tried together once. Where entries
    // depend on each other and the whole is refused, false: the caller
    // takes them in order.
    bool entriesOneByOne(Json::const_iterator from, Json::const_iterator end, Json &target, const QString &prefix,
                         QStringList &dropped) {
        std::vector<std::pair<std::string, Json>> kept;
        QStringList nested;
        for (auto it = from; it != end; ++it) {
            Json &slot = target[it.key()];
            slot = it.value();
            if (accepted()) {
                kept.emplace_back(it.key(), std::move(slot));
            } else {
                const QString path = entryPath(prefix, it.key());
                if (rebuild(it.value(), slot, path, nested))
                    kept.emplace_back(it.key(), std::move(slot));
                else
                    nested.append(path);
            }
            target.erase(it.key());
        }
        // The entries are distinct keys that follow the accepted part, so
        // they are appended as they are (a lookup per key would make a wide
        // object quadratic).
        Json::object_t &object = target.get_ref<Json::object_t &>();
        const size_t standing = object.size();
        for (auto &[key, value] : kept)
            object.Json::object_t::Container::emplace_back(std::move(key), std::move(value));
        if (accepted()) {
            dropped += nested;
            return true;
        }
        while (object.size() > standing)
            object.Json::object_t::Container::pop_back();
        return false;
    }

    static QString entryPath(const QString &prefix, const std::string &key) {
        const QString name = QString::fromStdString(key);
        return prefix.isEmpty() ? name : prefix + u'.' + name;
    }

    // Growing a long list one item at a time decodes the whole list again
    // after every item: quadratic. Each item is probed alone in the list
    // instead (the rest of the candidate as it stands), and the items kept
    // are then tried together once. Where items depend on each other and
    // the whole is refused, false: the caller grows the list item by item.
    bool itemsOneByOne(const Json &source, Json &target, const QString &path, QStringList &dropped) {
        Json kept = Json::array();
        QStringList nested;
        for (size_t i = 0; i < source.size(); ++i) {
            target = Json::array();
            target.push_back(source[i]);
            if (accepted()) {
                kept.push_back(source[i]);
                continue;
            }
            const QString itemPath = path + u'[' + QString::number(i) + u']';
            if (rebuild(source[i], target.back(), itemPath, nested))
                kept.push_back(std::move(target.back()));
            else
                nested.append(itemPath);
        }
        target = std::move(kept);
        if (!accepted())
            return false;
        dropped += nested;
        return true;
    }

    // `slot` holds the refused value; rebuilds it from its accepted parts.
    // True when the rebuilt value is kept (its dropped parts noted), false
    // when the value goes whole.
    bool rebuild(const Json &value, Json &slot, const QString &path, QStringList &dropped) {
        if (!value.is_object() && !value.is_array())
            return false;
        QStringList nested;
        if (value.is_object()) {
            slot = Json::object();
            entries(value, slot, path, nested);
        } else {
            slot = Json::array();
            items(value, slot, path, nested);
        }
        if (slot.empty() || !accepted())
            return false;
        dropped += nested;
        return true;
    }

    const std::function<bool(const Json &)> &accepts_;
};

} // namespace

ProbeScope::ProbeScope() { ++probeDepth; }
ProbeScope::~ProbeScope() { --probeDepth; }

bool isProbing() { return probeDepth > 0; }

bool isObject(const Json &value) { return value.is_object(); }

Json salvageObject(const Json &object, const std::function<bool(const Json &)> &accepts, QStringList &dropped) {
    ProbeScope scope;
    Salvager salvager(accepts);
    salvager.entries(object, salvager.root, QString(), dropped);
    return std::move(salvager.root);
}

void logDiscarded(const QString &label, const QStringList &paths, std::exception_ptr error) {
    if (isProbing())
        return;
    commonPrint().log(QStringLiteral("Discarded damaged ") + label + QStringLiteral(" values ") +
                          paths.join(QStringLiteral(", ")) + QStringLiteral(": ") + compactError(error),
                      LogLevel::warning);
}

void logRestored(const QString &label, std::exception_ptr error) {
    if (isProbing())
        return;
    commonPrint().log(QStringLiteral("Discarded damaged ") + label + QStringLiteral(" and restored defaults: ") +
                          compactError(error),
                      LogLevel::warning);
}

} // namespace veltrin::salvage
