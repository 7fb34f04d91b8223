#pragma once

// One row of a settings page as data, in the spirit of a properties list:
// which field of which settings cell it edits, its label (a message key),
// the kind of control, its choices or range, when it shows (a binding:
// `shown: !simpleMode.value`), and the managed-setting key that locks it
// (from the key table by cell and field unless given).
// `SettingsList` (SettingsList.qml) renders a list of them and writes every
// change through the one settings command ("settings.write").
//
//   SettingRow { cell: "appSetting"; field: "autoLaunch"; labelKey: "autoLaunch";
//                kind: SettingRow.Switch }
//   SettingRow { cell: "patchClashConfig"; field: "geodataLoader"; labelKey: "geodataLoader";
//                kind: SettingRow.Switch; onValue: "memconservative"; offValue: "standard" }
//   SettingRow { cell: "appSetting"; field: "delayTestTimeout"; labelKey: "delayTestTimeout";
//                kind: SettingRow.Options; choices: [500, 1000, 2000, 5000, 8000] }
//
// A choice is a value, or a map {value, labelKey} or {value, label}.

#include <QObject>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace veltrin::bind {

class SettingRow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString cell MEMBER cell_ NOTIFY changed)
    Q_PROPERTY(QString field MEMBER field_ NOTIFY changed)
    Q_PROPERTY(QString labelKey MEMBER labelKey_ NOTIFY changed)
    // A fixed label in every language ("IPv6"), in place of a message key.
    Q_PROPERTY(QString label MEMBER label_ NOTIFY changed)
    Q_PROPERTY(Kind kind MEMBER kind_ NOTIFY changed)
    Q_PROPERTY(QVariantList choices MEMBER choices_ NOTIFY changed)
    // A switch's values when on and off (default true and false).
    Q_PROPERTY(QVariant onValue MEMBER onValue_ NOTIFY changed)
    Q_PROPERTY(QVariant offValue MEMBER offValue_ NOTIFY changed)
    // A number's range.
    Q_PROPERTY(double from MEMBER from_ NOTIFY changed)
    Q_PROPERTY(double to MEMBER to_ NOTIFY changed)
    Q_PROPERTY(double stepSize MEMBER stepSize_ NOTIFY changed)
    // Visible-if: the row shows while this holds.
    Q_PROPERTY(bool shown MEMBER shown_ NOTIFY changed)
    // The key whose lock the row shows: the one given, else the first the
    // key table has for (cell, field) ("app.autoLaunch"), else empty.
    Q_PROPERTY(QString managedKey READ managedKey WRITE setManagedKey NOTIFY changed)
    // An Action row's command (no arguments).
    Q_PROPERTY(QString command MEMBER command_ NOTIFY changed)

public:
    enum Kind { Switch, Options, Text, Number, Action };
    Q_ENUM(Kind)

    explicit SettingRow(QObject *parent = nullptr) : QObject(parent) {}

    QString managedKey() const;
    void setManagedKey(const QString &key);

signals:
    void changed();

private:
    QString cell_;
    QString field_;
    QString labelKey_;
    QString label_;
    Kind kind_ = Switch;
    QVariantList choices_;
    QVariant onValue_ = true;
    QVariant offValue_ = false;
    double from_ = 0;
    double to_ = 65535;
    double stepSize_ = 1;
    bool shown_ = true;
    QString managedKey_;
    QString command_;
};

} // namespace veltrin::bind
