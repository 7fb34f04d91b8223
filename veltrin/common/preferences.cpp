/*
 * Serves the application's settings as typed values from the shared preferences facade, whose
 * in-memory cache is backed by the settings file. An operation first awaits handle_, which opens
 * the facade through openFacade and gives a null pointer when that failed, and then either falls
 * back to its default or calls the facade. Setters pass the store's write result back to the
 * caller. A store has to be installed before the first operation, because a failed opening is kept
 * for the run.
 */
#include "veltrin/common/preferences.h"

#include "veltrin/common/json_limits.h"
#include "veltrin/common/logger.h"

namespace veltrin {

namespace {

// Opening fails only when the store cannot load the settings file; whatever
// the first attempt gave, also nothing, holds for the whole run.
QCoro::Task<SharedPreferences *> openFacade() {
    try {
        auto pendingGetInstance = SharedPreferences::getInstance();
        co_return co_await pendingGetInstance;
    } catch (...) {
        // A missing store, which getInstance reports as std::logic_error, ends here just like an
        // unreadable file; callers only test the pointer.
        co_return nullptr;
    }
}

std::unique_ptr<Preferences> &instanceSlot() {
    static std::unique_ptr<Preferences> slot;
    return slot;
}

QString key(QLatin1String name) { return QString(name); }

} // namespace

QString proxyChainsKey(qint64 profileId) {
    return QString(PreferenceKeys::proxyChainsPrefix) + QString::number(profileId);
}

Preferences::Preferences() : handle_(&openFacade) {}

// An absent key gives 0 just as an unavailable store does. A value of another kind is not
// defaulted: with "version" stored as the text "1", getInt throws PreferenceTypeException, which
// reaches whoever awaits getVersion.
QCoro::Task<qint64> Preferences::readInt(QLatin1String name) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    co_return prefs ? prefs->getInt(key(name)).value_or(0) : 0;
}

QCoro::Task<bool> Preferences::readBool(QLatin1String name) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    co_return prefs ? prefs->getBool(key(name)).value_or(false) : false;
}

// The facade changes its cache before the write starts, so a read made while this task waits
// already sees the new value. After a failed write the new value stays in the cache; false does
// not mean that the old one is back.
QCoro::Task<bool> Preferences::storeInt(QLatin1String name, qint64 value) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    auto pendingSetInt = prefs->setInt(key(name), value);
    co_return co_await pendingSetInt;
}

QCoro::Task<bool> Preferences::storeBool(QLatin1String name, bool value) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    auto pendingSetBool = prefs->setBool(key(name), value);
    co_return co_await pendingSetBool;
}

QCoro::Task<qint64> Preferences::getVersion() { return readInt(PreferenceKeys::version); }

QCoro::Task<bool> Preferences::setVersion() { return storeInt(PreferenceKeys::version, 1); }

QCoro::Task<qint64> Preferences::getUpgradeVersion() { return readInt(PreferenceKeys::upgradeVersion); }

QCoro::Task<bool> Preferences::setUpgradeVersion() { return storeInt(PreferenceKeys::upgradeVersion, 4); }

QCoro::Task<bool> Preferences::getLegacyImported() { return readBool(PreferenceKeys::legacyImported); }

QCoro::Task<bool> Preferences::setLegacyImported() { return storeBool(PreferenceKeys::legacyImported, true); }

// The record is JSON text inside a JSON string, so it is decoded a second time here. An absent key
// and an unavailable store return silently; only a stored value that cannot be used is logged.
QCoro::Task<std::optional<Json>> Preferences::readJsonObject(QLatin1String name, QLatin1String logName) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return std::nullopt;
    QString failure;
    try {
        const std::optional<QString> text = prefs->getString(key(name));
        if (!text)
            co_return std::nullopt;
        const QByteArray bytes = text->toUtf8();
        Json decoded = parseBoundedJson(std::string_view(bytes.constData(), size_t(bytes.size())), false);
        // Tested before the object check, since a discarded value is not an object either and
        // would be reported as the wrong kind. The text [1] passes this test and is then refused
        // as an array.
        if (decoded.is_discarded())
            failure = QStringLiteral("the stored text is not valid JSON");
        else if (!decoded.is_object())
            failure = QStringLiteral("the stored JSON is a ") + QString::fromLatin1(decoded.type_name()) +
                      QStringLiteral(", not an object");
        else
            co_return decoded;
    } catch (const std::exception &error) {
        // Also reached when the key holds something other than a string: getString throws, and its
        // message names the key and both kinds but not the value.
        failure = compactError(error);
    }
    // The stored text holds credentials: the log line names the fault only.
    commonPrint().log(QString(logName) + QStringLiteral(" error ") + failure, LogLevel::warning);
    co_return std::nullopt;
}

// Uses the untyped get and tests the kind itself, so a number under the key gives nothing where
// getString would throw.
QCoro::Task<std::optional<QString>> Preferences::getText(QString key) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return std::nullopt;
    const std::optional<Json> value = prefs->get(key);
    if (!value || !value->is_string())
        co_return std::nullopt;
    co_return QString::fromStdString(value->get<std::string>());
}

QCoro::Task<bool> Preferences::setText(QString key, QString text) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    auto pendingSetString = prefs->setString(key, text);
    co_return co_await pendingSetString;
}

QCoro::Task<bool> Preferences::removeKey(QString key) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    auto pendingRemove = prefs->remove(key);
    co_return co_await pendingRemove;
}

QCoro::Task<std::optional<Json>> Preferences::getConfigMap() {
    return readJsonObject(PreferenceKeys::config, QLatin1String("getConfigMap"));
}

QCoro::Task<std::optional<Json>> Preferences::getClashConfigMap() {
    return readJsonObject(PreferenceKeys::clashConfig, QLatin1String("getClashConfigMap"));
}

// Unlike removeKey, which lets a store exception through, this turns it into a log line and false.
QCoro::Task<bool> Preferences::clearClashConfig() {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    QString failure;
    try {
        auto pendingRemove = prefs->remove(key(PreferenceKeys::clashConfig));
        co_return co_await pendingRemove;
    } catch (const std::exception &error) {
        failure = compactError(error);
    }
    commonPrint().log(QStringLiteral("clearClashConfig error ") + failure, LogLevel::warning);
    co_return false;
}

// dump() throws on a string that is not valid UTF-8. It runs before setString, so the cache and
// the file then still hold the previous record.
QCoro::Task<bool> Preferences::saveConfig(Json configJson) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    const QString text = QString::fromStdString(configJson.dump());
    auto pendingSetString = prefs->setString(key(PreferenceKeys::config), text);
    co_return co_await pendingSetString;
}

QCoro::Task<bool> Preferences::getSystemProxyApplied() { return readBool(PreferenceKeys::systemProxyApplied); }

// An absent key reads as false in getSystemProxyApplied, so removing it has the same effect for
// readers as storing false.
QCoro::Task<bool> Preferences::saveSystemProxyApplied(bool applied) {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    if (applied) {
        auto pendingSetBool = prefs->setBool(key(PreferenceKeys::systemProxyApplied), true);
        co_return co_await pendingSetBool;
    }
    auto pendingRemove = prefs->remove(key(PreferenceKeys::systemProxyApplied));
    co_return co_await pendingRemove;
}

QCoro::Task<std::optional<QString>> Preferences::getAppliedConfigMd5() {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return std::nullopt;
    co_return prefs->getString(key(PreferenceKeys::appliedConfigMd5));
}

QCoro::Task<bool> Preferences::getPreChannelTipShown() { return readBool(PreferenceKeys::preChannelTipShown); }

QCoro::Task<bool> Preferences::isInit() {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    co_return prefs != nullptr;
}

// Reaches beyond the keys named in PreferenceKeys: texts stored through setText, such as the proxy
// chains, are removed too.
QCoro::Task<bool> Preferences::clearPreferences() {
    QCoro::Task<SharedPreferences *> opening = handle_.value();
    SharedPreferences *prefs = co_await opening;
    if (!prefs)
        co_return false;
    auto pendingClear = prefs->clear();
    co_return co_await pendingClear;
}

// Creation takes no lock, so first calls must not come from two threads at once. The reference is
// valid until resetPreferencesForTesting.
Preferences &preferences() {
    auto &slot = instanceSlot();
    if (!slot)
        slot = std::make_unique<Preferences>();
    return *slot;
}

// The instance goes first because its handle_ may keep a pointer to the facade object that the
// second call frees. The installed store is forgotten too, so a test must install one before its
// first operation.
void resetPreferencesForTesting() {
    instanceSlot().reset();
    resetSharedPreferencesForTesting();
}

} // namespace veltrin
