/*
 * Puts a section's description behind an interface keyed by text and runs the override page on it.
 * Choosing a section builds an editor, a source over that editor and a live form over the source.
 * Row writes go from the source to the editor, which turns the text key into its enumeration value
 * and gives the target a function to apply to the record. Changes to the watched profiles, profile
 * id or settings patch come back through one signal, which has the source and page announce a
 * change. The form and source point into the editor, so they must be destroyed before it.
 */
#include "veltrin/views/settings/override_page.h"

#include "veltrin/bind/profiles_calls.h"
#include "veltrin/bind/settings_calls.h"
#include "veltrin/bind/watch.h"
#include "veltrin/common/logger.h"
#include "veltrin/forms/form_models.h"

#include <QQmlEngine>

namespace veltrin::settings_views {

using forms::FieldKind;
using forms::FieldSpec;
using forms::FormView;

namespace {

QString pageText(const char *key, const QVariantList &args = {}) {
    return forms::formText(QString::fromLatin1(key), args);
}

// A custom field becomes a picker row; schema() also sets `opens` on it, as its value is edited on
// a page of its own.
FieldKind formKindOf(OverrideFieldKind kind) {
    switch (kind) {
    case OverrideFieldKind::Toggle:
        return FieldKind::Toggle;
    case OverrideFieldKind::Options:
        return FieldKind::Options;
    case OverrideFieldKind::Number:
        return FieldKind::Number;
    case OverrideFieldKind::Text:
        return FieldKind::Text;
    case OverrideFieldKind::List:
        return FieldKind::List;
    case OverrideFieldKind::Map:
        return FieldKind::Map;
    case OverrideFieldKind::Custom:
        return FieldKind::Picker;
    }
    // Reached only by a value outside the enumeration.
    return FieldKind::Text;
}

// "None", or the count of a list's items or of a map's entries.
QString listText(const QVariant &value) {
    // Whatever is not a map is read as a text list, so an invalid variant counts as 0 and shows
    // "None".
    const qsizetype count =
        value.typeId() == QMetaType::QVariantMap ? value.toMap().size() : value.toStringList().size();
    return count == 0 ? pageText("none") : pageText("itemsCount", {int(count)});
}

// A typed number: the integer it reads as, else the text as typed (which
// the check refuses).
QVariant typedNumber(const QVariant &given) {
    // Surrounding spaces go first, so " 53 " becomes the integer 53. An empty entry, or digits too
    // large for a qint64, stay text, and the row's check recognises them by the variant's type.
    const QString text = given.toString().trimmed();
    bool number = false;
    const qint64 value = text.toLongLong(&number);
    return number ? QVariant(value) : QVariant(text);
}

// Adapts one description to the untyped editor interface. It keeps no record of its own: each
// answer is computed from what the target holds at that moment. A key text that matches no
// enumeration value is harmless, as reads give an empty answer and writes do nothing. The schema
// it hands out and the functions it gives the target capture `this`, so the editor has to outlive
// any form built from that schema.
template <OverrideKey Key, typename Model> class SpecEditor final : public OverrideEditor {
public:
    using Spec = OverrideSpec<Key, Model>;
    explicit SpecEditor(Spec spec) : spec_(std::move(spec)) {}

    QString title() const override { return spec_.title; }
    QString description() const override { return spec_.target.description; }
    QString entriesKey() const override { return spec_.target.entriesKey(); }
    QString addEntryKey() const override { return spec_.target.addEntryKey(); }
    QString illustration() const override { return spec_.illustration; }
    bool hasQuickEdit() const override { return spec_.quickEdit.has_value(); }
    bool isEmpty() const override { return spec_.isEmpty(spec_.target.current()); }
    bool canAdd() const override { return spec_.canAdd(spec_.target.current()); }
    bool isActive(const QString &key) const override {
        const std::optional<Key> k = enumFromWire<Key>(key);
        // The record may hold a key this section does not offer; such a key counts as inactive
        // here, just as activeKeys leaves it out.
        return k && spec_.values.contains(*k) && spec_.target.current().keys.contains(*k);
    }

    forms::FormSchema schema() const override {
        forms::FormSchema schema;
        schema.sectionTitles = true;
        const bool profile = spec_.target.isProfile();
        // Builds a row for each offered key, switched on or not. `shown` asks isActive whenever it
        // is called, so adding or removing a key needs no new schema.
        for (Key key : spec_.values) {
            const OverrideField<Model> field = spec_.fieldOf(key);
            const QString text = keyOf(key);
            const QString label = spec_.label(key);
            FieldSpec row{.key = text,
                          .kind = formKindOf(field.kind),
                          .label = label,
                          .section = spec_.sectionTitleOf(key),
                          .maxLength = field.maxLength,
                          .shown = [this, text](const FormView &) { return isActive(text); },
                          .opens = field.kind == OverrideFieldKind::Custom,
                          .removable = true};
            for (const QVariant &option : field.options)
                row.choices.append({option, {}, field.labelOf ? field.labelOf(option) : option.toString()});
            switch (field.kind) {
            case OverrideFieldKind::Number:
                row.normalise = typedNumber;
                row.valueText = [](const QVariant &v) { return v.toString(); };
                row.validate = [label, field, profile](const QVariant &v, const FormView &) -> std::optional<QString> {
                    // After typedNumber, a text here means the entry was not a number. An empty
                    // one passes on a profile because withValue then switches the key off; the
                    // settings patch has no such rule, so there it is refused.
                    if (v.typeId() == QMetaType::QString) {
                        if (v.toString().isEmpty())
                            return profile ? std::nullopt : std::optional(pageText("emptyTip", {label}));
                        return pageText("numberTip", {label});
                    }
                    // Both ends are allowed: with the default limits of 0 and 2147483647, an entry
                    // of 2147483647 passes while 2147483648 and -1 are refused.
                    const qint64 n = v.toLongLong();
                    if (n < field.min || n > field.max)
                        return pageText("numberRangeTip",
                                        {label, QString::number(field.min), QString::number(field.max)});
                    return std::nullopt;
                };
                break;
            case OverrideFieldKind::Text:
                row.normalise = [](const QVariant &v) { return QVariant(v.toString().trimmed()); };
                row.validate = [check = field.check](const QVariant &v, const FormView &) -> std::optional<QString> {
                    const QString typed = v.toString();
                    // Empty text skips the check whatever its kind. On a profile it switches the
                    // key off in withValue; on the settings patch it is written as an empty text.
                    if (typed.isEmpty() || check == forms::Validators::None)
                        return std::nullopt;
                    return forms::Validators::of(check)(typed);
                };
                break;
            case OverrideFieldKind::List:
            case OverrideFieldKind::Map:
                // The row only shows a count and has no validate of its own. The check on a list's
                // items leaves through checkOf, for the page that edits the list.
                row.valueText = listText;
                break;
            case OverrideFieldKind::Custom:
                // Expects a custom field's read to give a map with a text list under "ports", the
                // same shape SniffProtocolSource reads and writes. A missing entry is passed on as
                // an empty list.
                row.valueText = [](const QVariant &v) {
                    return sniffPortsText(v.toMap().value(QStringLiteral("ports")).toStringList());
                };
                break;
            default:
                break;
            }
            schema.fields.append(row);
        }
        // Only keys that are switched on are described, in display order, so the footer text
        // follows the rows now visible in the section.
        schema.footer = [this](const QString &section, const FormView &) {
            QList<Key> keys;
            for (Key key : spec_.activeKeys(spec_.target.current().keys))
                if (spec_.sectionTitleOf(key) == section)
                    keys.append(key);
            return spec_.footerOf(keys);
        };
        return schema;
    }

    // Does not look at whether the key is on: for a key that is off this gives whatever the model
    // holds. An unknown key gives an invalid variant.
    QVariant value(const QString &key) const override {
        const std::optional<Key> k = enumFromWire<Key>(key);
        return k ? spec_.fieldOf(*k).read(spec_.target.current().model) : QVariant();
    }

    // Writing does not switch a key on. withValue keeps the set of keys as it is, except when it
    // switches off an emptied key on a profile, so a key has to go through add() before its value
    // counts as an override.
    void write(const QString &key, const QVariant &value) override {
        if (const std::optional<Key> k = enumFromWire<Key>(key))
            spec_.target.update([this, k, value](const auto &record) { return spec_.withValue(record, *k, value); });
    }

    // Adding a key that is already on puts its value back to the default, because withKey resets
    // the field without testing the set.
    void add(const QString &key) override {
        if (const std::optional<Key> k = enumFromWire<Key>(key))
            spec_.target.update([this, k](const auto &record) { return spec_.withKey(record, *k); });
    }

    void remove(const QString &key) override {
        if (const std::optional<Key> k = enumFromWire<Key>(key))
            spec_.target.update([this, k](const auto &record) { return spec_.withoutKeys(record, {*k}); });
    }

    QVariantList candidates() const override {
        const auto record = spec_.target.current();
        QList<Key> free;
        // The free keys are taken in display order, and sectionsOf groups them from that order. A
        // section whose keys are all in use does not appear, and with nothing left to add the
        // result is an empty list.
        for (Key key : spec_.values)
            if (!record.keys.contains(key))
                free.append(key);
        QVariantList sections;
        for (const auto &[title, keys] : spec_.sectionsOf(free)) {
            QVariantList items;
            for (Key key : keys)
                items.append(
                    QVariantMap{{QStringLiteral("key"), keyOf(key)},
                                {QStringLiteral("title"), spec_.label(key)},
                                {QStringLiteral("subtitle"), spec_.description ? spec_.description(key) : QString()}});
            sections.append(QVariantMap{{QStringLiteral("title"), title}, {QStringLiteral("items"), items}});
        }
        return sections;
    }

    // Given as a plain int so that listOf can put it in a variant map.
    int checkOf(const QString &key) const override {
        const std::optional<Key> k = enumFromWire<Key>(key);
        return k ? int(spec_.fieldOf(*k).check) : int(forms::Validators::None);
    }
    bool isList(const QString &key) const override { return kindIs(key, OverrideFieldKind::List); }
    bool isMap(const QString &key) const override { return kindIs(key, OverrideFieldKind::Map); }

    QString quickEditText() const override { return spec_.quickEditText(spec_.target.current()); }

    // Returns the error to show, or an empty text when there is none. Unchanged text stops here,
    // before any parsing or write.
    QString applyQuickEdit(const QString &initialText, const QString &text) override {
        if (!spec_.quickEdit || text == initialText)
            return {};
        QString failure;
        // The function captures the arguments and `failure` by reference, so it relies on the
        // target running it before update returns. That is also what lets `failure` be read right
        // after.
        spec_.target.update([&](const auto &record) {
            try {
                return spec_.applyQuickEdit(record, initialText, text);
            } catch (...) {
                // Handing back the record unchanged turns the update into a write of the same
                // value, so text that cannot be read leaves the stored override alone while its
                // message goes to the caller. The catch takes any exception, as the section's
                // reader chooses what it throws.
                failure = compactError(std::current_exception());
                return record;
            }
        });
        return failure;
    }

private:
    bool kindIs(const QString &key, OverrideFieldKind kind) const {
        const std::optional<Key> k = enumFromWire<Key>(key);
        return k && spec_.fieldOf(*k).kind == kind;
    }
    Spec spec_;
};

} // namespace

std::unique_ptr<OverrideEditor> ntpOverrideEditor(ProfileOverridesStore store) {
    return std::make_unique<SpecEditor<NtpOverrideKey, Ntp>>(ntpOverrideSpec(std::move(store)));
}

std::unique_ptr<OverrideEditor> snifferOverrideEditor(ProfileOverridesStore store) {
    return std::make_unique<SpecEditor<SnifferOverrideKey, Sniffer>>(snifferOverrideSpec(std::move(store)));
}

// The two DNS editors share their key and record types; the description passed in alone decides
// whether writes reach the settings patch or a profile. The TUN pair below works the same way.
std::unique_ptr<OverrideEditor> appDnsOverrideEditor(PatchStore store) {
    return std::make_unique<SpecEditor<DnsOverrideKey, Dns>>(appDnsOverrideSpec(std::move(store)));
}

std::unique_ptr<OverrideEditor> profileDnsOverrideEditor(ProfileOverridesStore store) {
    return std::make_unique<SpecEditor<DnsOverrideKey, Dns>>(profileDnsOverrideSpec(std::move(store)));
}

std::unique_ptr<OverrideEditor> appTunOverrideEditor(PatchStore store) {
    return std::make_unique<SpecEditor<TunOverrideKey, ProfileTun>>(appTunOverrideSpec(std::move(store)));
}

std::unique_ptr<OverrideEditor> profileTunOverrideEditor(ProfileOverridesStore store) {
    return std::make_unique<SpecEditor<TunOverrideKey, ProfileTun>>(profileTunOverrideSpec(std::move(store)));
}

// --------------------------------------------------------------- the link

struct ProfileOverridesLink::Watches {
    // Both watches raise the same signal, because the record that store() gives depends on the
    // profile list as well as on which id is current.
    Watches(ProfileOverridesLink *link)
        : profiles(link, QStringLiteral("profiles"), [link](const QList<Profile> &) { emit link->changed(); }),
          current(link, QStringLiteral("currentProfileId"),
                  [link](const std::optional<qint64> &) { emit link->changed(); }) {}
    bind::Watch<QList<Profile>> profiles;
    bind::Watch<std::optional<qint64>> current;
};

ProfileOverridesLink::ProfileOverridesLink(QObject *parent)
    : QObject(parent), watches_(std::make_unique<Watches>(this)) {}

ProfileOverridesLink::~ProfileOverridesLink() = default;

// An id pins the link to that profile; nullopt makes it follow the current one again. Stores
// already handed out see the change, since they ask idNow() on each call.
void ProfileOverridesLink::setProfileId(std::optional<qint64> id) {
    fixedId_ = id;
    emit changed();
}

// A pinned id wins over the current profile. Without one, a watch with no value and a watch
// holding "no current profile" give the same answer, nullopt.
std::optional<qint64> ProfileOverridesLink::idNow() const {
    if (fixedId_)
        return fixedId_;
    const std::optional<qint64> *current = watches_->current.value();
    return current ? *current : std::nullopt;
}

ProfileOverridesStore ProfileOverridesLink::store() {
    // The two functions hold a guarded pointer instead of `this`, as a store can be kept longer
    // than the link. Once the link is gone, reading gives default overrides and writing does
    // nothing.
    QPointer<ProfileOverridesLink> self(this);
    return {.current =
                [self] {
                    const QList<Profile> *profiles = self ? self->watches_->profiles.value() : nullptr;
                    const std::optional<qint64> id = self ? self->idNow() : std::nullopt;
                    // With no profile list, no id, or an id that no profile in the list has, the
                    // search falls through to default-constructed overrides, so callers need no
                    // separate case for a missing profile.
                    if (profiles && id)
                        for (const Profile &profile : *profiles)
                            if (profile.id() == *id)
                                return profile.overrides();
                    return ProfileOverrides();
                },
            .update =
                [self](std::function<ProfileOverrides(const ProfileOverrides &)> change) {
                    // The id is looked up when the write happens, not when the store was made. An
                    // unpinned page therefore writes to the profile that is current at that
                    // moment, and with no id the change is dropped.
                    if (const std::optional<qint64> id = self ? self->idNow() : std::nullopt)
                        bind::profiles::updateOverrides(*id, std::move(change));
                }};
}

// --------------------------------------------------------- the patch link

struct PatchLink::Watches {
    explicit Watches(PatchLink *link)
        : patch(link, QStringLiteral("patchClashConfig"), [link](const PatchClashConfig &) { emit link->changed(); }) {}
    bind::Watch<PatchClashConfig> patch;
};

PatchLink::PatchLink(QObject *parent) : QObject(parent), watches_(std::make_unique<Watches>(this)) {}

PatchLink::~PatchLink() = default;

PatchStore PatchLink::store() {
    QPointer<PatchLink> self(this);
    return {.current =
                [self] {
                    // Reading before the watch has a value gives a default patch, so the page can
                    // be built without waiting for it.
                    const PatchClashConfig *patch = self ? self->watches_->patch.value() : nullptr;
                    return patch ? *patch : PatchClashConfig();
                },
            .update =
                [self](std::function<PatchClashConfig(const PatchClashConfig &)> change) {
                    // While the watch has no value, reads give the default patch and not the
                    // stored one, so a write made in that state is dropped.
                    if (self && self->watches_->patch.value())
                        bind::settings::updatePatch(std::move(change));
                }};
}

// --------------------------------------------------------------- the source

OverrideFieldSource::OverrideFieldSource(OverrideEditor *editor, QObject *parent)
    : FieldSource(parent), editor_(editor) {}

void OverrideFieldSource::write(const QList<forms::FieldWrite> &writes) {
    // Each change is an update of its own, applied in list order, not one combined write.
    for (const forms::FieldWrite &change : writes)
        editor_->write(change.key, change.value);
}

// --------------------------------------------------------------- the page

OverridePage::OverridePage(QObject *parent) : QObject(parent), link_(new ProfileOverridesLink(this)) {
    // The source speaks first so that the forms over it learn of the change before the page's own
    // properties are announced. It is null until a known section has been set. The sources made
    // for map and protocol pages relay the same signal, so they follow too.
    connect(link_, &ProfileOverridesLink::changed, this, [this] {
        if (source_)
            emit source_->changed();
        emit stateChanged();
    });
}

void OverridePage::setProfileKey(const QString &key) {
    if (key == profileKey_)
        return;
    profileKey_ = key;
    // "42" pins the page to profile 42, while a key that is not an integer, such as an empty one,
    // makes it follow the current profile. The section need not be set again, as its store asks
    // the link for the id each time.
    bool ok = false;
    const qint64 id = key.toLongLong(&ok);
    link_->setProfileId(ok ? std::optional(id) : std::nullopt);
    emit profileKeyChanged();
}

// Deleted by hand, form first, because the form uses the source and the source uses the editor.
// Left to QObject's child cleanup, both would go only after the editor_ member had been destroyed.
OverridePage::~OverridePage() {
    delete form_;
    delete source_;
}

void OverridePage::setSection(const QString &section) {
    if (section == section_)
        return;
    section_ = section;
    // Same order as in the destructor: the form and source must be gone before the assignment to
    // editor_ below frees the old editor, which the form's schema functions and the source still
    // point to.
    delete form_;
    delete source_;
    // Cleared because an unknown section creates no replacements, and the change handler, listOf
    // and mapForm test these pointers.
    form_ = nullptr;
    source_ = nullptr;
    editor_ = editorOf(section);
    if (editor_) {
        source_ = new OverrideFieldSource(editor_.get(), this);
        form_ = new forms::FormModel(editor_->schema(), source_, forms::FormModel::Mode::Live, this);
    }
    emit sectionChanged();
    emit stateChanged();
}

std::unique_ptr<OverrideEditor> OverridePage::editorOf(const QString &section) {
    // The patch link is made the first time a section needs the settings patch and then kept. Its
    // signal is forwarded to the profile link's, so the single connection in the constructor
    // covers both stores.
    const auto patch = [this] {
        if (!patchLink_) {
            patchLink_ = new PatchLink(this);
            connect(patchLink_, &PatchLink::changed, link_, &ProfileOverridesLink::changed);
        }
        return patchLink_->store();
    };
    if (section == u"ntp")
        return ntpOverrideEditor(link_->store());
    if (section == u"sniffer")
        return snifferOverrideEditor(link_->store());
    // The plain names are not used alike: "dns" edits the settings patch and "profileDns" a
    // profile, while "tun" edits a profile and "appTun" the settings patch.
    if (section == u"dns")
        return appDnsOverrideEditor(patch());
    if (section == u"profileDns")
        return profileDnsOverrideEditor(link_->store());
    if (section == u"appTun")
        return appTunOverrideEditor(patch());
    if (section == u"tun")
        return profileTunOverrideEditor(link_->store());
    // An unknown name gives no editor, which leaves the page without a form and its accessors with
    // empty answers.
    return nullptr;
}

// Only "profileDns" is renamed, so that it shares a schema name with "dns"; other section names
// pass through unchanged, "appTun" included.
QString OverridePage::editorSchema() const {
    if (section_ == u"profileDns")
        return QStringLiteral("dns");
    return section_;
}

QString OverridePage::title() const { return editor_ ? editor_->title() : QString(); }
QString OverridePage::illustration() const { return editor_ ? editor_->illustration() : QString(); }
bool OverridePage::hasQuickEdit() const { return editor_ && editor_->hasQuickEdit(); }
QString OverridePage::description() const { return editor_ ? editor_->description() : QString(); }
QString OverridePage::emptyTitle() const {
    // The editor gives a catalogue key, not a text, so the noun is looked up first and then placed
    // into the "nullTip" sentence.
    return editor_ ? pageText("nullTip", {forms::formText(editor_->entriesKey())}) : QString();
}
QString OverridePage::addEntryText() const { return editor_ ? forms::formText(editor_->addEntryKey()) : QString(); }
// Without an editor the page counts as empty, and canAdd below answers false, so nothing is
// offered for adding.
bool OverridePage::isEmpty() const { return !editor_ || editor_->isEmpty(); }
bool OverridePage::canAdd() const { return editor_ && editor_->canAdd(); }
QVariantList OverridePage::candidates() const { return editor_ ? editor_->candidates() : QVariantList(); }

void OverridePage::add(const QString &key) {
    if (editor_)
        editor_->add(key);
}

void OverridePage::remove(const QString &key) {
    if (editor_)
        editor_->remove(key);
}

QString OverridePage::quickEditText() const { return editor_ ? editor_->quickEditText() : QString(); }

// An empty result means there is nothing to report: the edit was applied, the text was unchanged,
// or there is no section to edit.
QString OverridePage::applyQuickEdit(const QString &initialText, const QString &text) {
    return editor_ ? editor_->applyQuickEdit(initialText, text) : QString();
}

QVariant OverridePage::listOf(const QString &key) const {
    // The form exists only while there is an editor, as setSection sets and clears the two
    // together, so this test also covers the editor_ calls below.
    if (!form_)
        return {};
    // Starts from the form's own description of the row and adds what a list page needs besides:
    // the current items and the kind of check for each of them.
    QVariantMap list = form_->fieldOf(key).toMap();
    list.insert(QStringLiteral("values"), editor_->value(key));
    list.insert(QStringLiteral("validator"), editor_->checkOf(key));
    return list;
}

// ------------------------------------------------------- a sniffed protocol

namespace {

// A protocol's two values through the section's editor: each write keeps
// the other value.
class SniffProtocolSource final : public forms::FieldSource {
public:
    SniffProtocolSource(OverrideEditor *editor, QString key, OverrideFieldSource *section, QObject *parent)
        : FieldSource(parent), editor_(editor), key_(std::move(key)) {
        // `section` is used only for its signal and is not kept. Relaying it makes an open
        // protocol page read again after a change made elsewhere, such as through the quick edit.
        connect(section, &forms::FieldSource::changed, this, &forms::FieldSource::changed);
    }
    QVariant value(const QString &field) const override { return editor_->value(key_).toMap().value(field); }
    void write(const QList<forms::FieldWrite> &writes) override {
        // Starts from the whole stored map and writes it back once, however many changes arrive.
        // Changing "ports" to 80 and 443 thus carries the present "overrideDest" along, where
        // writing only the changed entry would lose it.
        QVariantMap config = editor_->value(key_).toMap();
        for (const forms::FieldWrite &change : writes)
            config.insert(change.key, change.value);
        // withValue treats a custom field as no value field, so for such a key an emptied port
        // list is stored and does not switch the protocol off.
        editor_->write(key_, config);
    }

private:
    OverrideEditor *editor_;
    QString key_;
};

} // namespace

forms::FormSchema sniffProtocolSchema() {
    forms::FormSchema schema;
    // The field keys are also the entry names in the protocol's map, since SniffProtocolSource
    // looks values up by them. "ports" is read under the same name for the row's text in the
    // section's form, so a rename has to cover both places.
    schema.fields.append(FieldSpec{.key = QStringLiteral("ports"),
                                   .kind = FieldKind::List,
                                   .labelKey = QStringLiteral("ports"),
                                   .maxLength = 11,
                                   .valueText = [](const QVariant &v) { return sniffPortsText(v.toStringList()); }});
    FieldSpec destination{.key = QStringLiteral("overrideDest"),
                          .kind = FieldKind::Options,
                          .labelKey = QStringLiteral("overrideDestination")};
    for (const QVariant &choice : sniffDestinationChoices())
        destination.choices.append({choice, {}, sniffDestinationLabel(choice)});
    schema.fields.append(destination);
    return schema;
}

namespace {

// One map value of the section in a draft: the map page edits the draft,
// its save writes the whole map through the section's editor.
class MapValueSource final : public forms::FieldSource {
public:
    MapValueSource(OverrideEditor *editor, QString key, OverrideFieldSource *section, QObject *parent)
        : FieldSource(parent), editor_(editor), key_(std::move(key)) {
        connect(section, &forms::FieldSource::changed, this, &forms::FieldSource::changed);
    }
    // The field name is ignored because mapForm gives the form a single field, whose value is the
    // whole map.
    QVariant value(const QString &) const override { return editor_->value(key_); }
    void write(const QList<forms::FieldWrite> &writes) override {
        // This passes through withValue like a row's write, so on a profile saving an empty map
        // switches the key off.
        for (const forms::FieldWrite &change : writes)
            editor_->write(key_, change.value);
    }

private:
    OverrideEditor *editor_;
    QString key_;
};

} // namespace

// Returns null unless a section is open and the key is one of its map fields, so the caller has to
// test the result.
forms::FormModel *OverridePage::mapForm(const QString &key) {
    if (!editor_ || !editor_->isMap(key))
        return nullptr;
    auto *source = new MapValueSource(editor_.get(), key, source_, nullptr);
    // The label comes from the row in the section's form, so the map page carries the same name as
    // the row that opened it.
    forms::FieldSpec field =
        form_ ? forms::FieldSpec{.key = key,
                                 .kind = FieldKind::Map,
                                 .label = form_->fieldOf(key).toMap().value(QStringLiteral("title")).toString()}
              : forms::FieldSpec{.key = key, .kind = FieldKind::Map};
    forms::FormSchema schema;
    schema.fields = {field};
    auto *model = new forms::FormModel(schema, source, forms::FormModel::Mode::Draft);
    // The model needs the source in its constructor, so the source starts without a parent and is
    // handed over here; the two are then destroyed together.
    source->setParent(model);
    // The model has no parent, and the QML engine may collect it once script no longer refers to
    // it. Given a parent, it would stay until that parent went.
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

// Only the section is tested, not the key. For a key the section does not know, the form's values
// are invalid and the editor ignores its writes.
forms::FormModel *OverridePage::protocolForm(const QString &key) {
    if (!editor_ || section_ != QLatin1String("sniffer"))
        return nullptr;
    auto *source = new SniffProtocolSource(editor_.get(), key, source_, nullptr);
    // Live, unlike the draft that mapForm makes: there is no save step between this form and the
    // section's editor.
    auto *model = new forms::FormModel(sniffProtocolSchema(), source, forms::FormModel::Mode::Live);
    source->setParent(model);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::JavaScriptOwnership);
    return model;
}

} // namespace veltrin::settings_views
