#pragma once

// The settings screens' calls (calls.h): the settings writes and the
// managed-setting locks, the bodies of "settings.*" and
// "managedSettings.*".

#include "veltrin/bind/calls.h"
#include "veltrin/config/patch_clash_config.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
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
// The log folder in the desktop's file manager.
QCoro::Task<void> openLogsFolder(StateContainer *in = nullptr);

} // namespace veltrin::bind::settings
