#pragma once

// The on-demand page's rules and model: the excluded Wi-Fi names (the
// `excludeSSIDs` cell, compared exactly), the page's own selection (it
// starts empty and goes with the page), the add and edit dialog's check
// and what it writes, and the location permission as the Wi-Fi plugin
// reports it.
//
//   OnDemandPage { id: onDemand }
//   onDemand.check(text, edited)  onDemand.addOrUpdate(edited, text)

#include "veltrin/bind/cell_value.h"
#include "veltrin/forms/key_selection.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace veltrin::settings_views {

// A Wi-Fi name is at most this long (the SSID's 32 bytes).
inline constexpr int kSsidMaxLength = 32;

// The dialog's check of a typed name (`edited`: the name being edited):
// empty, longer than a name can be, already listed (other than the edited
// one); the text is taken as typed (a name of blanks is a name).
std::optional<QString> ssidProblem(const QString &text, const QStringList &names, const std::optional<QString> &edited);
// The list after the dialog answered `name`: duplicates dropped (first
// kept), the edited name taken out, the new one at the end; none when
// nothing changes (an unchanged name, a refused one).
std::optional<QStringList> ssidsAfterEdit(const QStringList &names, const std::optional<QString> &edited,
                                          const QString &name);

class OnDemandPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList names READ names NOTIFY namesChanged)
    Q_PROPERTY(QStringList selection READ selection NOTIFY selectionChanged)
    Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
    // What the Wi-Fi plugin reports: "granted", "denied" or
    // "permanentlyDenied".
    Q_PROPERTY(QString permission READ permission NOTIFY permissionChanged)
    Q_PROPERTY(bool granted READ granted NOTIFY permissionChanged)
    Q_PROPERTY(int maxLength READ maxLength CONSTANT)
public:
    explicit OnDemandPage(QObject *parent = nullptr);

    QStringList names() const;
    QStringList selection() const;
    bool selecting() const { return !selection_.isEmpty(); }
    QString permission() const { return permission_.value().toString(); }
    bool granted() const { return permission() == QLatin1String("granted"); }
    int maxLength() const { return kSsidMaxLength; }

    // The dialog's check (`edited` null or undefined while adding); empty
    // when accepted.
    Q_INVOKABLE QString check(const QString &text, const QVariant &edited) const;
    // A dialog's answer (null: dismissed, nothing written).
    Q_INVOKABLE void addOrUpdate(const QVariant &edited, const QVariant &answer);
    Q_INVOKABLE void toggleSelected(const QString &name);
    Q_INVOKABLE void selectAll();
    // Without asking: the selected names go, the selection with them.
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void reorder(int from, int to);
    // The permission button: asks the plugin unless granted.
    Q_INVOKABLE void authorize();

signals:
    void namesChanged();
    void selectionChanged();
    void permissionChanged();

private:
    void write(const QStringList &names);
    void run(const QString &command, const QVariantList &arguments);

    bind::CellValue names_;
    bind::CellValue permission_;
    forms::KeySelection selection_;
};

} // namespace veltrin::settings_views
