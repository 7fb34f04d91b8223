#pragma once

// The models of the rule providers and scripts screens: the stored lists
// as rows, and what the screens' menus, forms and editors do with them.
// Every store goes through the resources' calls (the providers and
// scripts actions); the screens write nothing themselves.

#include "veltrin/bind/watch.h"
#include "veltrin/editor/editor_state.h"
#include "veltrin/payloads/clash_provider.h"
#include "veltrin/profiles/script.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace veltrin::views {

// The providers an import of URLs adds: one entry keeps its name (or the
// URL's file name made unique when it has none); several are named from
// their URLs, each unique against the stored labels and those before it.
QList<ClashProvider> providersForImport(const QList<QPair<QString, QString>> &named, const QStringList &reserved);

class ClashProvidersPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // { key, label, behavior, remote, editable } in the stored order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
    Q_PROPERTY(QStringList labels READ labels NOTIFY listChanged)
    Q_PROPERTY(QStringList urls READ urls NOTIFY listChanged)
public:
    explicit ClashProvidersPage(QObject *parent = nullptr);

    QVariantList rows() const;
    bool loaded() const { return list_.value() != nullptr; }
    QStringList labels() const;
    QStringList urls() const;

    // The named URL form's answer ({label, url} maps).
    Q_INVOKABLE void importUrls(const QVariant &named);
    // The editor for the provider with that key ("" for a new one).
    Q_INVOKABLE void openEditor(veltrin::editor::EditorState *editor, const QString &key);
    // The provider's file, read-only.
    Q_INVOKABLE void openPreview(veltrin::editor::EditorState *editor, const QString &key);
    Q_INVOKABLE void sync(const QString &key);
    Q_INVOKABLE void remove(const QString &key);

signals:
    void listChanged();
    // An editor's save stored the provider: the editor closes.
    void saved();

private:
    std::optional<ClashProvider> find(const QString &key) const;
    QCoro::Task<void> saveEdited(QString key, QString title, QByteArray content);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bind::Watch<QList<ClashProvider>> list_;
};

class ScriptsPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // { key, label, remote, updatingKey, updated } in the stored order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY listChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY listChanged)
public:
    explicit ScriptsPage(QObject *parent = nullptr);

    QVariantList rows() const;
    bool loaded() const { return list_.value() != nullptr; }

    // The URL dialog's check: "" when the text may be imported.
    Q_INVOKABLE QString urlProblem(const QString &text) const;
    Q_INVOKABLE void importUrl(const QString &url);
    // The editor for the script with that key ("" for a new one, which
    // starts from the template).
    Q_INVOKABLE void openEditor(veltrin::editor::EditorState *editor, const QString &key);
    Q_INVOKABLE void sync(const QString &key);
    Q_INVOKABLE void remove(const QString &key);

signals:
    void listChanged();
    void saved();

private:
    std::optional<Script> find(const QString &key) const;
    QCoro::Task<void> saveEdited(QString key, QString title, QString text);

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bind::Watch<QList<Script>> list_;
};

} // namespace veltrin::views
