#pragma once

// The profiles page's model: the stored profiles (in list order) as the
// grid's model, which row is the current profile, the simple mode, the
// grid's measures, each card's texts and menu, and the page's actions by
// row. Ids never pass through QML (its numbers cannot hold them); the page
// runs the commands with the exact ids itself.

#include "veltrin/bind/command.h"
#include "veltrin/bind/record_list_model.h"
#include "veltrin/bind/watch.h"
#include "veltrin/profiles/profile.h"
#include "veltrin/views/profiles/custom_profile_page.h"
#include "veltrin/views/profiles/extend_page.h"
#include "veltrin/views/profiles/profile_documents.h"
#include "veltrin/views/profiles/profile_edit.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace veltrin::views {

class ProfilesPage : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QAbstractItemModel *model READ model CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY profilesChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY currentChanged)
    Q_PROPERTY(bool simpleMode READ simpleMode NOTIFY simpleModeChanged)
    Q_PROPERTY(bool updatingAll READ updatingAll NOTIFY updatingAllChanged)

public:
    explicit ProfilesPage(QObject *parent = nullptr);
    ~ProfilesPage() override;

    QAbstractItemModel *model() const;
    int count() const { return int(profiles_.size()); }
    int currentRow() const;
    bool simpleMode() const { return simple_; }
    bool updatingAll() const { return updateAll_->running(); }

    // The grid's measures (profiles_rules.h).
    Q_INVOKABLE double spacingFor(const QString &viewMode, double textScale) const;
    Q_INVOKABLE int columnsFor(double width, double textScale, double spacing) const;
    Q_INVOKABLE double itemHeight(double headlineLine, double footnoteLine) const;
    // The offset that brings the current card into view, or null when it
    // is in view already or there is no current card.
    Q_INVOKABLE QVariant revealOffset(int columns, double itemHeight, double spacing, double topInset,
                                      double bottomInset, double viewport, double offset, double minOffset,
                                      double maxOffset) const;

    // A card's texts: the label, the subtitle, the expiry (a Date, or null)
    // and the key of its running update.
    Q_INVOKABLE QString labelAt(int row) const;
    Q_INVOKABLE QString subtitleAt(int row) const;
    Q_INVOKABLE QVariant expiryAt(int row) const;
    Q_INVOKABLE QString updatingKeyAt(int row) const;
    // The card's menu: { id, label, destructive, children } in order.
    Q_INVOKABLE QVariantList menuAt(int row) const;

    // Makes the profile in `row` current.
    Q_INVOKABLE void select(int row);
    // Runs the menu entry `id` on the profile in `row` ("edit" and
    // "preview" ask the view to open their pages over a new model).
    Q_INVOKABLE void act(const QString &id, int row);
    // Updates every subscription (nothing while a run is going on).
    Q_INVOKABLE void updateAll();
    // The profiles as the sort sheet starts them: { key, label }.
    Q_INVOKABLE QVariantList sortRows() const;
    // Saves the order of the sort sheet's keys.
    Q_INVOKABLE void saveOrder(const QStringList &keys);

    // The rename dialog: the name rule's message ("" when the name is
    // valid), and the new label of the profile with that key (stored only
    // when it differs).
    Q_INVOKABLE QString nameProblem(const QString &name) const;
    Q_INVOKABLE void rename(const QString &key, const QString &label);

    // The add dialog: whether a text is a link, the clipboard's text
    // (trimmed), and adding by link, file, QR code.
    Q_INVOKABLE bool isLink(const QString &text) const;
    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void addFromLink(const QString &link);
    Q_INVOKABLE void addFromFile();
    Q_INVOKABLE void addFromQrCode();
    // A new custom profile, "Unnamed" (current when none is), and its
    // editor (left untouched, the profile goes again).
    Q_INVOKABLE void addCustom();

signals:
    void profilesChanged();
    void currentChanged();
    void simpleModeChanged();
    void updatingAllChanged();
    // The edit page for a profile, over its editor (owned by QML).
    void editRequested(veltrin::views::ProfileEditor *editor);
    // The custom profile editor over its model (owned by QML).
    void customRequested(veltrin::views::CustomProfilePage *custom);
    // The rename dialog for the profile with that key (its id as text).
    void renameRequested(const QString &key, const QString &label);
    // The Extend page of a profile, over its model (owned by QML).
    void extendRequested(veltrin::views::ExtendPage *extend);
    // The runtime configuration's preview of a profile (owned by QML).
    void previewRequested(veltrin::views::ProfilePreview *preview);

private:
    std::optional<Profile> at(int row) const;
    // The edit page over a new editor of the profile; a custom profile's
    // editor for a custom one.
    void edit(const Profile &profile, bool isNew = false);
    bind::Command *command(const QString &name);
    void run(const QString &name, const QVariantList &arguments = {});

    QList<Profile> profiles_;
    std::optional<qint64> currentId_;
    bool simple_ = false;
    std::unique_ptr<RecordListModel> model_;
    bind::Command *updateAll_ = nullptr;
    QHash<QString, bind::Command *> commands_;
    bind::Watch<QList<Profile>> profilesWatch_;
    bind::Watch<std::optional<qint64>> currentWatch_;
    bind::Watch<bool> simpleWatch_;
};

} // namespace veltrin::views
