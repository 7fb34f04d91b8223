#pragma once

// The settings screens' calls (calls.h): the settings writes and the
// managed-setting locks, the bodies of "settings.*" and
// "managedSettings.*".

#include "veltrin/bind/calls.h"
#include "veltrin/config/patch_clash_config.h"
#include "veltrin/config/rule.h"
#include "veltrin/settings/app_settings.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin::bind::settings {

// The field at the dotted `path` of the settings cell `cell` set to a
// view's value; refused (ArgumentError) while a managed key of the field
// (from the key table) is locked.
void write(QString cell, QString path, QVariant value, StateContainer *in = nullptr);
// Several fields of one cell in one update, or none.
void patch(QString cell, QVariantMap fields, StateContainer *in = nullptr);
// The user's settings patch replaced by a function of the patch current
// then (the override editors' global DNS and TUN entries); an equal patch
// is not stored.
void updatePatch(std::function<PatchClashConfig(const PatchClashConfig &)> change, StateContainer *in = nullptr);
// write past the lock: a card's own switch.
void set(QString cell, QString path, QVariant value, StateContainer *in = nullptr);
// A locked key offered to the user; true when the row may change now.
QCoro::Task<bool> confirmTakeOver(QString key, StateContainer *in = nullptr);
// Hands one key, or every key, back to the provider.
void release(QString key, StateContainer *in = nullptr);
void releaseAll(StateContainer *in = nullptr);
// The general settings' last rows, each asking first: every taken-over
// setting back to the provider; the application's data deleted and the
// application ended.
QCoro::Task<void> releaseAllAsking(StateContainer *in = nullptr);
QCoro::Task<void> resetAppAsking(StateContainer *in = nullptr);
// The installed font families, read off the event loop (empty when the
// read fails).
QCoro::Task<QStringList> systemFontFamilies(StateContainer *in = nullptr);
// The log folder in the desktop's file manager.
QCoro::Task<void> openLogsFolder(StateContainer *in = nullptr);
// The stored proxy-name filters replaced, in this order.
void setFilters(QList<Filter> filters, StateContainer *in = nullptr);

} // namespace veltrin::bind::settings

// The added rules' writes: the global rules (no owner) or one profile's
// own. Each changes the list at once and then writes the database; a failed
// write rolls the list back and says so.
namespace veltrin::bind::rules {

// A new rule goes first; an edited one keeps its place.
void put(std::optional<qint64> owner, Rule rule, StateContainer *in = nullptr);
// The rules before every other rule, in the given order.
void putAll(std::optional<qint64> owner, QList<Rule> rules, StateContainer *in = nullptr);
void delAll(std::optional<qint64> owner, QList<qint64> ids, StateContainer *in = nullptr);
// Only the moved rule's order key is written.
void order(std::optional<qint64> owner, qsizetype from, qsizetype to, StateContainer *in = nullptr);

} // namespace veltrin::bind::rules
