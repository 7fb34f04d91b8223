/*
 * Checks and edits the excluded Wi-Fi names and asks for the location permission. Two cells supply
 * the names and the permission, and the page keeps only the selection itself. Changes leave as
 * commands carrying a whole new list, and the page shows them when the names cell reports its new
 * value. The dialog's check and its write share ssidProblem, so a refused name is never written.
 */
#include "veltrin/views/settings/on_demand.h"

#include "veltrin/bind/command.h"
#include "veltrin/common/collection_ext.h"
#include "veltrin/l10n/app_localizations.h"

namespace veltrin::settings_views {

std::optional<QString> ssidProblem(const QString &text, const QStringList &names,
                                   const std::optional<QString> &edited) {
    const AppLocalizations &texts = currentAppLocalizations();
    const QString label = QStringLiteral("SSID");
    if (text.isEmpty())
        return texts.emptyTip(label).trimmed();
    if (text.size() > kSsidMaxLength)
        return texts.maxLengthTip(label, kSsidMaxLength).trimmed();
    // Without an edited name the second test is true for any text, so each listed name is refused.
    if (names.contains(text) && text != edited)
        return texts.existsTip(label).trimmed();
    return std::nullopt;
}

std::optional<QStringList> ssidsAfterEdit(const QStringList &names, const std::optional<QString> &edited,
                                          const QString &name) {
    // With names A, B, A, C, edited A and answer D, the result is B, C, D: both A entries go and D
    // lands at the end.
    if ((edited && name == *edited) || ssidProblem(name, names, edited))
        return std::nullopt;
    QStringList next;
    for (const QString &present : names)
        if (!next.contains(present) && present != edited)
            next.append(present);
    next.append(name);
    return next;
}

namespace {

std::optional<QString> editedName(const QVariant &edited) {
    if (edited.isNull() || !edited.isValid())
        return std::nullopt;
    return edited.toString();
}

} // namespace

OnDemandPage::OnDemandPage(QObject *parent) : QObject(parent) {
    // The QML engine makes these calls for objects it creates; for plain members they are made by
    // hand, with the name set in between.
    for (auto [cell, name] : {std::pair{&names_, "excludeSSIDs"}, std::pair{&permission_, "locationPermissions"}}) {
        cell->classBegin();
        cell->setCell(QString::fromLatin1(name));
        cell->componentComplete();
    }
    connect(&names_, &bind::CellValue::valueChanged, this, [this] {
        // Names that have gone from the list must leave the selection too.
        const bool left = selection_.retain(names());
        emit namesChanged();
        if (left)
            emit selectionChanged();
    });
    connect(&permission_, &bind::CellValue::valueChanged, this, &OnDemandPage::permissionChanged);
}

QStringList OnDemandPage::names() const { return names_.value().toStringList(); }

QStringList OnDemandPage::selection() const { return selection_.in(names()); }

QString OnDemandPage::check(const QString &text, const QVariant &edited) const {
    return ssidProblem(text, names(), editedName(edited)).value_or(QString());
}

void OnDemandPage::addOrUpdate(const QVariant &edited, const QVariant &answer) {
    // A dismissed dialog answers with something other than a string.
    if (answer.typeId() != QMetaType::QString)
        return;
    if (const std::optional<QStringList> next = ssidsAfterEdit(names(), editedName(edited), answer.toString()))
        write(*next);
}

void OnDemandPage::toggleSelected(const QString &name) {
    selection_.toggle(name);
    emit selectionChanged();
}

void OnDemandPage::selectAll() {
    selection_.toggleAll(names());
    emit selectionChanged();
}

void OnDemandPage::deleteSelected() {
    // Taken before the selection is cleared, while it still knows which names to drop.
    const QStringList next = selection_.without(names());
    selection_.clear();
    write(next);
    emit selectionChanged();
}

void OnDemandPage::reorder(int from, int to) {
    const QStringList now = names();
    if (from < 0 || to < 0 || from >= now.size() || to >= now.size() || from == to)
        return;
    write(copyAndReorder(now, from, to));
}

void OnDemandPage::authorize() {
    if (!granted())
        run(QStringLiteral("onDemand.requestLocationPermission"), {});
}

// The list travels as one argument, not one per name.
void OnDemandPage::write(const QStringList &names) { run(QStringLiteral("onDemand.setExcludedSsids"), {names}); }

void OnDemandPage::run(const QString &name, const QVariantList &arguments) {
    auto *command = new bind::Command(this);
    // Connected before run, so a command that finishes at once is freed too.
    connect(command, &bind::Command::finished, command, &QObject::deleteLater);
    command->setName(name);
    command->run(arguments);
}

} // namespace veltrin::settings_views
