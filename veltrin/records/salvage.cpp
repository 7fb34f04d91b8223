#include "veltrin/records/salvage.h"

#include "veltrin/common/json.h"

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
        for (auto it = source.begin(); it != source.end(); ++it) {
            const QString key = QString::fromStdString(it.key());
            const QString path = prefix.isEmpty() ? key : prefix + u'.' + key;
            target[it.key()] = it.value();
            if (accepted())
                continue;
            if (!rebuild(it.value(), target[it.key()], path, dropped)) {
                target.erase(it.key());
                dropped.append(path);
            }
        }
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
