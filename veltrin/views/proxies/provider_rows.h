#pragma once

// The providers of the running configuration (the proxy and rule
// providers the core loaded) as rows of the external resources section:
// the count or traffic line, what a row offers and whether a tap opens
// it. A row's file kind and whether a stored remote rule set backs it come
// from a probe that runs when the row first shows and again when the
// provider's path or update time changes; until it answers the row is a
// binary one (no tap, no "Edit" or "Preview").

#include "veltrin/bind/watch.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/files/provider_file.h"
#include "veltrin/profiles/external_provider.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace veltrin {
class Lifetime;
}

namespace veltrin::views {

// "1 proxy" / "{n} proxies" for a proxy provider, "1 rule" / "{n} rules"
// for any other, the count in compact form.
QString providerCountText(const ExternalProvider &provider);
// The row's menu in its order, each only where it applies: "edit" (text),
// "preview" (rule set), "upload", "sync" (syncable), "subscriptionInfo"
// (a subscription with a total above 0).
QStringList providerMenuItems(ProviderFileKind kind, bool syncable, bool hasTotal);

class ExternalProviderRows : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        CountTextRole,
        // The traffic line ("1.5GB / 2GB") and the used share, or "" and
        // -1 without a subscription usage.
        MeterTextRole,
        UsageRole,
        UpdateAtRole,
        UpdatingKeyRole,
        TappableRole,
        MenuRole,
        PlaceRole,
    };

    explicit ExternalProviderRows(QObject *parent = nullptr);
    ~ExternalProviderRows() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(providers_.size()); }

    // The provider of the row, for the commands; the row's probed kind.
    Q_INVOKABLE QVariant providerAt(int row) const;
    ProviderFileKind kindOf(const QString &name) const;
    // The file an edit or preview opens (inside the home), or "".
    Q_INVOKABLE QString filePathAt(int row) const;

signals:
    void countChanged();

private:
    struct Probe {
        ProviderFileKind kind = ProviderFileKind::binary;
        bool remote = false;
        std::optional<QString> path;
        DateTime updateAt;
        quint64 generation = 0;
    };
    void take(const QList<ExternalProvider> &next);
    void probe(const ExternalProvider &provider);

    std::unique_ptr<Lifetime> lifetime_;
    QList<ExternalProvider> providers_;
    QHash<QString, Probe> probes_;
    quint64 generation_ = 0;
    bind::Watch<QList<ExternalProvider>> providersWatch_;
};

// The edit page of a text provider and the preview of one: the page's
// document from the provider's file (an empty one when the file is
// missing; content that is not UTF-8 refused with "This external resource
// is not a text file"). An edit's save hands the text to the core and
// writes the file once the core took it; leaving with unsaved edits asks
// "Save the changes?".
class ProviderFileEditor : public QObject {
    Q_OBJECT
    QML_ELEMENT
public:
    using QObject::QObject;
    // `editable` false: the preview, without save or leave check.
    Q_INVOKABLE void open(veltrin::editor::EditorState *page, const QString &name, const QString &path, bool editable);

signals:
    // The core took the edit and the file holds it: the page may close.
    void saved();
};

} // namespace veltrin::views
