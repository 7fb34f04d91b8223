#pragma once

// State scopes for views: which state container a CellValue, CellList or
// Command reads. A `DraftScope` item (an editor's draft) makes a child container in which the
// scoped cell it names (an editor's item: "customProxy", "proxyGroup",
// "rule", "proxyProviderOptions") holds its `seed` and then the drafts
// written to it; everything else is the parent's. Its whole subtree reads
// that container, other editors open at the same time read their own, and
// the container goes with the last reader once the item is gone.
//
//   DraftScope {
//       cell: "customProxy"; seed: proxy      // a map of the record's fields
//       CellValue { id: name; cell: "customProxy"; field: "definition.name" }
//       Command { id: draft; name: "draft.write" }
//       ... draft.run(["customProxy", "definition.name", text])
//   }
//
// The tree is the one the kit's scopes follow (logical parents included):
// an object that is no item reads the scope of its nearest item parent,
// and without a scope above it reads the installed container.

#include "veltrin/ui/scope.h"

#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin {
class StateContainer;
}

namespace veltrin::bind {

// A container views read: shared, so a reader keeps a scope's container
// while it still listens to it. The installed container is held without
// ownership.
using ContainerRef = std::shared_ptr<StateContainer>;

// The published value of a scope.
struct ScopedContainer {
    ContainerRef container;
    bool operator==(const ScopedContainer &other) const { return container == other.container; }
};

class CellScope : public ScopeAttached {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("CellScope is an attached type")
    QML_ATTACHED(veltrin::bind::CellScope)
    // Whether a scope above supplies a container of its own.
    Q_PROPERTY(bool scoped READ scoped NOTIFY containerChanged)

public:
    explicit CellScope(QObject *owner);
    ~CellScope() override;
    static CellScope *qmlAttachedProperties(QObject *object);

    bool scoped() const { return current().isValid(); }
    // The scope's container, else the installed one (null before one is
    // installed).
    ContainerRef container() const;
    void publishContainer(ContainerRef container);
    void stopPublishing() { unpublish(); }

    // The scope `object` reads: the attached scope of its nearest item
    // (made when missing); null for an object outside any item.
    static CellScope *of(QObject *object);
    // The container `object` reads now.
    static ContainerRef containerFor(QObject *object);

signals:
    void containerChanged();

protected:
    QVariant fallback() const override { return QVariant(); }
    ScopeAttached *existingOn(QQuickItem *item) const override;
    void notifyDependants() override { emit containerChanged(); }
};

class DraftScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // The scoped cell the editor works on, and the item it starts from (a
    // map of the record's fields, in the form CellValue reads it).
    Q_PROPERTY(QString cell READ cell WRITE setCell NOTIFY cellChanged)
    Q_PROPERTY(QVariant seed READ seed WRITE setSeed NOTIFY seedChanged)
    // Why no scope was made (an unknown or unscoped cell, a seed that does
    // not convert); empty otherwise.
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)

public:
    explicit DraftScope(QQuickItem *parent = nullptr);
    ~DraftScope() override;

    QString cell() const { return cell_; }
    void setCell(const QString &cell);
    QVariant seed() const { return seed_; }
    // A new seed starts a new draft in a new container.
    void setSeed(const QVariant &seed);
    QString error() const { return error_; }

signals:
    void cellChanged();
    void seedChanged();
    void errorChanged();

private:
    void rebuild();
    void setError(const QString &error);

    QString cell_;
    QVariant seed_;
    QString error_;
};

} // namespace veltrin::bind

Q_DECLARE_METATYPE(veltrin::bind::ScopedContainer)
