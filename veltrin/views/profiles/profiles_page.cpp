/*
 * Backs the profiles list for QML: three watches keep local copies of the profiles, the current id
 * and simple mode, and the row methods answer from those copies. Selecting, sorting, renaming and
 * the like send named commands and leave the copies alone; these change when a watch delivers. act
 * routes a menu choice either to a new page object, handed to QML through a signal, or to a
 * command. The menu is filtered here, so an entry appears only if reachableEntries lists it.
 */
#include "veltrin/views/profiles/profiles_page.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/common/enum_support.h"
#include "veltrin/l10n/app_localizations.h"
#include "veltrin/views/common/card_spacing.h"
#include "veltrin/views/profiles/extend_page.h"
#include "veltrin/views/profiles/profile_documents.h"
#include "veltrin/views/profiles/profile_edit.h"
#include "veltrin/views/profiles/profiles_rules.h"

#include <QClipboard>
#include <QDateTime>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QSet>

namespace veltrin::views {

namespace {

// The menu entries whose screens this page can reach; the details sheet
// is left out until it exists.
const QSet<QString> &reachableEntries() {
    // A group has to be listed as well as its children, since menuVariant tests both against this
    // one set.
    static const QSet<QString> entries{QStringLiteral("edit"),   QStringLiteral("preview"),  QStringLiteral("sync"),
                                       QStringLiteral("more"),   QStringLiteral("copyLink"), QStringLiteral("qrcode"),
                                       QStringLiteral("export"), QStringLiteral("delete")};
    return entries;
}

// The command of each entry that runs one.
QString commandOf(const QString &entry) {
    static const QHash<QString, QString> commands{
        {QStringLiteral("sync"), QStringLiteral("profiles.sync")},
        {QStringLiteral("copyLink"), QStringLiteral("profiles.copyLink")},
        {QStringLiteral("qrcode"), QStringLiteral("profiles.qrCode")},
        {QStringLiteral("export"), QStringLiteral("profiles.export")},
        {QStringLiteral("delete"), QStringLiteral("profiles.delete")},
    };
    // An id without a command, such as "more", gives an empty string, which act takes as nothing
    // to run.
    return commands.value(entry);
}

// The text of an entry's key.
QString entryText(const QString &key) {
    using Text = QString (AppLocalizations::*)() const;
    // Holds getters rather than texts: the table is built once, while each call reads the language
    // current at that moment.
    static const QHash<QString, Text> texts{
        {QStringLiteral("edit"), &AppLocalizations::edit},
        {QStringLiteral("rename"), &AppLocalizations::rename},
        {QStringLiteral("runtimeConfig"), &AppLocalizations::runtimeConfig},
        {QStringLiteral("extend"), &AppLocalizations::extend},
        {QStringLiteral("sync"), &AppLocalizations::sync},
        {QStringLiteral("profileDetails"), &AppLocalizations::profileDetails},
        {QStringLiteral("more"), &AppLocalizations::more},
        {QStringLiteral("delete"), &AppLocalizations::delete_},
        {QStringLiteral("copyLink"), &AppLocalizations::copyLink},
        {QStringLiteral("qrcode"), &AppLocalizations::qrcode},
        {QStringLiteral("exportFile"), &AppLocalizations::exportFile},
    };
    const Text text = texts.value(key);
    return text ? (currentAppLocalizations().*text)() : key;
}

QVariantList menuVariant(const QList<ProfileMenuEntry> &entries) {
    QVariantList items;
    for (const ProfileMenuEntry &entry : entries) {
        if (!reachableEntries().contains(entry.id))
            continue;
        const QVariantList children = menuVariant(entry.children);
        // A leaf has no children to begin with and is kept; a group that had some and lost them
        // all to the filter is dropped, so no empty submenu opens. With two children, one
        // reachable, the group stays with that one.
        if (!entry.children.isEmpty() && children.isEmpty())
            continue;
        items.append(QVariantMap{{QStringLiteral("id"), entry.id},
                                 {QStringLiteral("label"), entryText(entry.textKey)},
                                 {QStringLiteral("destructive"), entry.destructive},
                                 {QStringLiteral("children"), children}});
    }
    return items;
}

} // namespace

ProfilesPage::ProfilesPage(QObject *parent)
    : QObject(parent), model_(std::make_unique<RecordListModel>()), profilesWatch_(this, QStringLiteral("profiles"),
                                                                                   [this](const QList<Profile> &next) {
                                                                                       // The copy and the model are updated before the
                                                                                       // signals, so handlers read the new list.
                                                                                       // currentChanged is sent too because currentRow is a
                                                                                       // position: if the current profile moves from row 0
                                                                                       // to row 2, its id is the same but the row is not.
                                                                                       profiles_ = next;
                                                                                       model_->setRecords(next);
                                                                                       emit profilesChanged();
                                                                                       emit currentChanged();
                                                                                   }),
      currentWatch_(this, QStringLiteral("currentProfileId"),
                    [this](const std::optional<qint64> &next) {
                        currentId_ = next;
                        emit currentChanged();
                    }),
      simpleWatch_(this, QStringLiteral("simpleMode"), [this](const bool &next) {
          simple_ = next;
          emit simpleModeChanged();
      }) {
    updateAll_ = command(QStringLiteral("profiles.updateAll"));
    connect(updateAll_, &bind::Command::runningChanged, this, &ProfilesPage::updatingAllChanged);
}

ProfilesPage::~ProfilesPage() = default;

QAbstractItemModel *ProfilesPage::model() const { return model_.get(); }

int ProfilesPage::currentRow() const {
    if (!currentId_)
        return -1;
    // The id and the list arrive by separate watches, so an id with no matching row is possible;
    // it gives -1, like no current profile at all.
    for (int row = 0; row < profiles_.size(); ++row)
        if (profiles_.at(row).id() == *currentId_)
            return row;
    return -1;
}

std::optional<Profile> ProfilesPage::at(int row) const {
    // Methods that take a row all go through this check, so a row QML still holds after the list
    // shrank yields an empty result instead of reading past the end. What is returned is a copy,
    // unaffected when profiles_ is replaced.
    if (row < 0 || row >= profiles_.size())
        return std::nullopt;
    return profiles_.at(row);
}

double ProfilesPage::spacingFor(const QString &viewMode, double textScale) const {
    return cardSpacing(enumFromWire<ViewMode>(viewMode).value_or(ViewMode::mobile), textScale);
}

int ProfilesPage::columnsFor(double width, double textScale, double spacing) const {
    return profilesColumns(width, textScale, spacing);
}

double ProfilesPage::itemHeight(double headlineLine, double footnoteLine) const {
    return profileItemHeight(headlineLine, footnoteLine);
}

QVariant ProfilesPage::revealOffset(int columns, double itemHeight, double spacing, double topInset, double bottomInset,
                                    double viewport, double offset, double minOffset, double maxOffset) const {
    const int row = currentRow();
    if (row < 0 || columns < 1)
        return {};
    const std::optional<double> to = views::revealOffset({.row = row / columns,
                                                          .itemHeight = itemHeight,
                                                          .spacing = spacing,
                                                          .topInset = topInset,
                                                          .bottomInset = bottomInset,
                                                          .viewport = viewport,
                                                          .offset = offset,
                                                          .minOffset = minOffset,
                                                          .maxOffset = maxOffset});
    return to ? QVariant(*to) : QVariant();
}

QString ProfilesPage::labelAt(int row) const {
    const std::optional<Profile> profile = at(row);
    return profile ? profile->realLabel() : QString();
}

QString ProfilesPage::subtitleAt(int row) const {
    const std::optional<Profile> profile = at(row);
    return profile ? profileSubtitle(*profile) : QString();
}

QVariant ProfilesPage::expiryAt(int row) const {
    const std::optional<Profile> profile = at(row);
    const std::optional<DateTime> expiry = profile ? profileExpiry(*profile) : std::nullopt;
    if (!expiry)
        return {};
    return QDateTime::fromMSecsSinceEpoch(expiry->millisecondsSinceEpoch());
}

QString ProfilesPage::updatingKeyAt(int row) const {
    const std::optional<Profile> profile = at(row);
    return profile ? profile->updatingKey() : QString();
}

QVariantList ProfilesPage::menuAt(int row) const {
    const std::optional<Profile> profile = at(row);
    if (!profile)
        return {};
    // currentId_ is optional: while it is empty the comparison is false, so no profile's menu is
    // built as the current one's.
    return menuVariant(profileMenuEntries(profile->type(), simple_, profile->id() == currentId_));
}

bind::Command *ProfilesPage::command(const QString &name) {
    if (bind::Command *made = commands_.value(name))
        return made;
    // One Command is kept per name for the life of the page, so its running state and any
    // connections to it carry over from one run to the next. Parenting it to the page frees it.
    auto *made = new bind::Command(this);
    made->setName(name);
    commands_.insert(name, made);
    return made;
}

void ProfilesPage::run(const QString &name, const QVariantList &arguments) { command(name)->run(arguments); }

void ProfilesPage::select(int row) {
    if (const std::optional<Profile> profile = at(row))
        run(QStringLiteral("profiles.select"), {QVariant::fromValue(profile->id())});
}

void ProfilesPage::act(const QString &id, int row) {
    const std::optional<Profile> profile = at(row);
    if (profile && id == QStringLiteral("edit")) {
        edit(*profile);
        return;
    }
    if (profile && id == QStringLiteral("rename")) {
        emit renameRequested(QString::number(profile->id()), profile->label());
        return;
    }
    if (profile && id == QStringLiteral("extend")) {
        // Created without a parent; JavaScript ownership lets the QML engine collect it once
        // nothing refers to it. Set that before emitting, as the signal is what hands the object
        // over. The preview, edit and custom pages below do the same.
        auto *extend = new ExtendPage(profile->id());
        QQmlEngine::setObjectOwnership(extend, QQmlEngine::JavaScriptOwnership);
        emit extendRequested(extend);
        return;
    }
    if (profile && id == QStringLiteral("preview")) {
        auto *preview = new ProfilePreview(profile->id(), profile->realLabel());
        QQmlEngine::setObjectOwnership(preview, QQmlEngine::JavaScriptOwnership);
        emit previewRequested(preview);
        return;
    }
    const QString name = commandOf(id);
    if (profile && !name.isEmpty())
        run(name, {QVariant::fromValue(profile->id())});
}

void ProfilesPage::updateAll() {
    if (!updateAll_->running())
        updateAll_->run();
}

QVariantList ProfilesPage::sortRows() const {
    QVariantList rows;
    // Keys are ids as text, in the order now shown; saveOrder expects the same keys back in their
    // new order.
    for (const Profile &profile : profiles_)
        rows.append(QVariantMap{{QStringLiteral("key"), QString::number(profile.id())},
                                {QStringLiteral("label"), profile.realLabel()}});
    return rows;
}

void ProfilesPage::saveOrder(const QStringList &keys) {
    QVariantList ids;
    for (const QString &key : keys)
        ids.append(QVariant::fromValue(key.toLongLong()));
    // The inner QVariant keeps the ids together as a single argument: keys "3", "1" become one
    // list of 3 and 1, not two arguments.
    run(QStringLiteral("profiles.reorder"), {QVariant(ids)});
}

QString ProfilesPage::nameProblem(const QString &name) const { return profileNameProblem(name).value_or(QString()); }

void ProfilesPage::rename(const QString &key, const QString &label) {
    run(QStringLiteral("profiles.rename"), {QVariant::fromValue(key.toLongLong()), label});
}

// Trimmed as addFromLink trims, so the text judged is the text that is added.
bool ProfilesPage::isLink(const QString &text) const { return isProfileLink(text.trimmed()); }

QString ProfilesPage::clipboardText() const {
    const QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text().trimmed() : QString();
}

void ProfilesPage::addFromLink(const QString &link) { run(QStringLiteral("profiles.addFromLink"), {link.trimmed()}); }

void ProfilesPage::addFromFile() { run(QStringLiteral("profiles.addFromFile")); }

void ProfilesPage::addFromQrCode() { run(QStringLiteral("profiles.addFromQrCode")); }

void ProfilesPage::addCustom() {
    // The profile is created before its page opens, under a placeholder name; when creation fails
    // no page is shown.
    const std::optional<Profile> made = bind::profiles::addCustom(currentAppLocalizations().unnamed());
    if (!made)
        return;
    edit(*made, true);
}

void ProfilesPage::edit(const Profile &profile, bool isNew) {
    // Custom profiles are edited by id in a page of their own, the only one told that the profile
    // is new. Others go to ProfileEditor, which starts from the copy passed in and re-reads the
    // stored profile when it saves.
    if (profile.type() == ProfileType::custom) {
        auto *custom = new CustomProfilePage(profile.id(), isNew);
        QQmlEngine::setObjectOwnership(custom, QQmlEngine::JavaScriptOwnership);
        emit customRequested(custom);
        return;
    }
    auto *editor = new ProfileEditor(profile);
    QQmlEngine::setObjectOwnership(editor, QQmlEngine::JavaScriptOwnership);
    emit editRequested(editor);
}

} // namespace veltrin::views
