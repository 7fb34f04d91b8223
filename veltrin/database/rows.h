/*
 * Maps typed row records to and from database storage values. A column line names a kind from
 * dbcol, and that kind supplies the field's C++ type, starting value and options for the record,
 * plus the toSql and read pair for storage. VELTRIN_DB_FIELD passes the first three on to the
 * record macro, and VELTRIN_DB_ROW declares the record class, its companion alias and the
 * RowTraits functions. For a write, an insert form builds a change set, columns() turns it into
 * named SQL values and checkChangeSet compares these with the TableInfo. Names, nullability and
 * storage types in the column lists have to agree with the tables in schema.cpp.
 */
#pragma once

// Row records and change sets. A row record (RawRule, ...) is the value of
// one whole row, one field per column in column order. A change set
// (RulesCompanion, ...) is the row record's Patch: a slot per column that is
// absent (not written), present with a value, or, for a nullable column,
// present without one (`std::nullopt`: written as NULL). The insert forms
// (`rulesInsert(...)`) take the required columns as arguments.
//
// Each table's columns are listed once below (kind, field, SQL name); the
// record's fields, the reading of a result row and the column maps of a row
// and of a change set all come from that list.

#include "veltrin/common/json.h"
#include "veltrin/database/converters.h"
#include "veltrin/database/schema.h"
#include "veltrin/database/sql_value.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

namespace veltrin {

// Column kinds: the application type of a column, its storage form and its
// reading. Nullable kinds read NULL as no value.
namespace dbcol {

// Defaults shared by the column kinds. A kind inherits Type, initial() and kOptions and adds its
// own toSql and read; everything is static, so a kind is only named and never needs an object. A
// kind that needs another starting value or other options declares the same name again: the field
// macro looks the member up in the kind itself, so the kind's own one hides the one here.
template <typename T> struct Base {
    using Type = T;
    // Value-initialises the type: 0 for qint64, false for bool, an empty QString, and no value for
    // an optional. A nullable field therefore starts in the same state that reading NULL gives.
    // Being a member of a template, this body is compiled only for kinds whose initial() is really
    // used.
    static Type initial() { return Type(); }
    static constexpr field::Options kOptions{};
};

// For integer columns that are NOT NULL. The number converts to SqlValue on return. As with the
// other kinds, read finds the column by its SQL name, so its position in the result row plays no
// part.
struct Int : Base<qint64> {
    static SqlValue toSql(qint64 v) { return v; }
    static qint64 read(const SqlRow &r, const char *c) { return r.integer(c); }
};
// Keeps no value and 0 apart. The test in toSql looks at the optional, not at the number: an empty
// optional gives a default SqlValue, which stands for NULL, while an optional holding 0 is written
// as 0.
struct OptInt : Base<std::optional<qint64>> {
    static SqlValue toSql(const Type &v) { return v ? SqlValue(*v) : SqlValue(); }
    static Type read(const SqlRow &r, const char *c) { return r.optionalInteger(c); }
};
// For text columns that are NOT NULL. A column that is nullable in the schema needs OptText, since
// a plain QString has no separate state to carry NULL.
struct Text : Base<QString> {
    static SqlValue toSql(const QString &v) { return v; }
    static QString read(const SqlRow &r, const char *c) { return r.text(c); }
};
// An optional that holds an empty string is passed on as text; only an empty optional becomes
// NULL. Code that wants to clear a column must therefore hand over no value rather than an empty
// string.
struct OptText : Base<std::optional<QString>> {
    static SqlValue toSql(const Type &v) { return v ? SqlValue(*v) : SqlValue(); }
    static Type read(const SqlRow &r, const char *c) { return r.optionalText(c); }
};
// A text that never appears in a log line or text form.
struct SecretOptText : OptText {
    // Hides the empty options of Base, while toSql and read stay those of OptText. The mark
    // travels only through the kind named in the column line, so changing that line to OptText
    // would store the same data but lose the secrecy of the field.
    static constexpr field::Options kOptions = field::secret;
};
// Goes through sqlBool rather than the plain conversion to SqlValue. The matching schema columns
// are INTEGER with a CHECK that admits just 0 and 1, so another storage form would be rejected by
// the database.
struct Bool : Base<bool> {
    static SqlValue toSql(bool v) { return sqlBool(v); }
    static bool read(const SqlRow &r, const char *c) { return r.boolean(c); }
};
// The schema declares these columns INTEGER, so a time is stored as a number and not as text.
// sqlTime and SqlRow::time must agree on its unit; changing one without the other would misread
// the rows already stored.
struct Time : Base<DateTime> {
    static SqlValue toSql(const DateTime &v) { return sqlTime(v); }
    static DateTime read(const SqlRow &r, const char *c) { return r.time(c); }
};
// Tests the optional before sqlTime is called, so a missing time is stored as NULL and not as some
// number that would later read back as a real moment.
struct OptTime : Base<std::optional<DateTime>> {
    static SqlValue toSql(const Type &v) { return v ? sqlTime(*v) : SqlValue(); }
    static Type read(const SqlRow &r, const char *c) { return r.optionalTime(c); }
};
// Stores an enumeration by name, in a TEXT column, and not by number. Reordering enumerators thus
// leaves stored rows readable, but changing the name enumName gives for a value does not, because
// old rows keep the earlier text.
template <Enumeration E> struct Enum : Base<E> {
    // The starting value is the enumerator whose underlying value is 0. It only fills a record
    // before real data arrives; a row that is read gets its value from the stored name.
    static E initial() { return E(0); }
    static SqlValue toSql(E v) { return enumName(v); }
    static E read(const SqlRow &r, const char *c) { return r.enumeration<E>(c); }
};
// Nullable form of Enum with the same stored names. The optional type is written out in each
// signature because the base depends on E, so the inherited name Type would not be found
// unqualified as it is in OptInt.
template <Enumeration E> struct OptEnum : Base<std::optional<E>> {
    static SqlValue toSql(const std::optional<E> &v) { return v ? SqlValue(enumName(*v)) : SqlValue(); }
    static std::optional<E> read(const SqlRow &r, const char *c) { return r.optionalEnumeration<E>(c); }
};
// A converter column; nullable ones store NULL for no value.
template <typename T, typename C> struct Converted : Base<T> {
    // The converter produces the text, and the column must be NOT NULL: this kind has no branch
    // for a missing value, so an empty map or set is stored as whatever text the converter gives
    // it.
    static SqlValue toSql(const T &v) { return C::toSql(v); }
    // Two steps can fail here: getting the column as text, and the converter parsing that text.
    // Callers of RowTraits::read can therefore meet a converter's own exception as well as
    // RowMappingError.
    static T read(const SqlRow &r, const char *c) { return C::fromSql(r.text(c)); }
};
// Wraps a converter that knows nothing of NULL. This kind settles the missing case on both sides,
// so the converter sees a real value or a real text and never an empty optional. An absent set and
// a present but empty set stay distinct, since the latter still goes through the converter.
template <typename T, typename C> struct OptConverted : Base<std::optional<T>> {
    static SqlValue toSql(const std::optional<T> &v) { return v ? SqlValue(C::toSql(*v)) : SqlValue(); }
    static std::optional<T> read(const SqlRow &r, const char *c) {
        const std::optional<QString> text = r.optionalText(c);
        // Tests the optional, not the length of the string: an empty text still goes to the
        // converter, and only NULL returns early.
        if (!text)
            return std::nullopt;
        return C::fromSql(*text);
    }
};
// A converter that handles NULL itself.
template <typename T, typename C> struct SelfNullConverted : Base<std::optional<T>> {
    // Unlike OptConverted, the whole optional goes to the converter, which decides by returning
    // text or no text. It may map a present value to NULL as well, so a value written here need
    // not read back as present.
    static SqlValue toSql(const std::optional<T> &v) {
        const std::optional<QString> text = C::toSql(v);
        return text ? SqlValue(*text) : SqlValue();
    }
    // NULL reaches the converter as an empty optional, and the converter's answer is passed on
    // unchanged. Adding an early return for NULL here would take that decision away from it.
    static std::optional<T> read(const SqlRow &r, const char *c) { return C::fromSql(r.optionalText(c)); }
};

using ProfileTypeCol = Enum<ProfileType>;
using ExtendTypeCol = Enum<ExtendType>;
using RuleActionCol = Enum<RuleAction>;
using ProviderKindCol = Enum<ProviderKind>;
using BehaviorCol = OptEnum<RuleProviderBehavior>;
using FormatCol = OptEnum<RuleProviderFormat>;
using StringMapCol = Converted<OrderedMap<QString>, StringMapConverter>;
using OptStringMapCol = OptConverted<OrderedMap<QString>, StringMapConverter>;
using StringSetCol = Converted<OrderedSet<QString>, StringSetConverter>;
using OptStringSetCol = OptConverted<OrderedSet<QString>, StringSetConverter>;
using OptStringListCol = OptConverted<QStringList, StringListConverter>;
using JsonMapCol = Converted<Json, JsonMapConverter>;
using IconsCol = Converted<QList<IconSetIcon>, IconSetIconsConverter>;
// Stores a whole IpQuality as one text value through its converter. It is a struct and not an
// alias like its neighbours because it needs a starting value of its own.
struct QualityCol : Converted<IpQuality, IpQualityConverter> {
    // Builds the starting value field by field: an empty ip, and the enumerators with underlying
    // value 0 for source and type. It hides Base::initial(), whose Type() is then not compiled for
    // this kind.
    static IpQuality initial() { return IpQuality({.ip = QString(), .source = IpQualitySource(0), .type = IpType(0)}); }
};
using OverridesCol = SelfNullConverted<ProfileOverrides, ProfileOverridesConverter>;
using SubscriptionInfoCol = SelfNullConverted<SubscriptionInfo, SubscriptionInfoConverter>;

} // namespace dbcol

// Turns a column line into a record field.
#define VELTRIN_DB_FIELD(F, Kind, name, column)                                                                        \
    F(::veltrin::dbcol::Kind::Type, name, ::veltrin::dbcol::Kind::initial(), ::veltrin::dbcol::Kind::kOptions)

// clang-format off
#define VELTRIN_RAW_PROFILE_COLUMNS(C, F)                                                                              \
    C(F, Int, id, "id")                                                                                                \
    C(F, ProfileTypeCol, type, "type")                                                                                 \
    C(F, Text, label, "label")                                                                                         \
    C(F, OptText, currentGroupName, "current_group_name")                                                              \
    C(F, Text, url, "url")                                                                                             \
    C(F, SecretOptText, ageSecretKey, "age_secret_key")                                                                \
    C(F, OptTime, lastUpdateDate, "last_update_date")                                                                  \
    C(F, ExtendTypeCol, extendType, "extend_type")                                                                     \
    C(F, OptInt, scriptId, "script_id")                                                                                \
    C(F, OptText, matchTarget, "match_target")                                                                         \
    C(F, Int, autoUpdateDurationMillis, "auto_update_duration_millis")                                                 \
    C(F, SubscriptionInfoCol, subscriptionInfo, "subscription_info")                                                   \
    C(F, Bool, autoUpdate, "auto_update")                                                                              \
    C(F, StringMapCol, selectedMap, "selected_map")                                                                    \
    C(F, StringSetCol, unfoldSet, "unfold_set")                                                                        \
    C(F, OptInt, order, "order")                                                                                       \
    C(F, OverridesCol, overrides, "overrides")                                                                         \
    C(F, OptStringMapCol, providerHeaders, "provider_headers")                                                         \
    C(F, Bool, sendDeviceHeaders, "send_device_headers")

// Each line calls C with F, the kind, the field name and the SQL name. The kind must be a plain
// name found in dbcol, because VELTRIN_DB_FIELD puts the namespace in front of it; a template with
// two arguments written out here would be split at its comma. That is why the converter kinds have
// aliases. To add a column, add a line here and the column with the same SQL name in the schema
// table.
#define VELTRIN_RAW_SCRIPT_COLUMNS(C, F)                                                                               \
    C(F, Int, id, "id")                                                                                                \
    C(F, Text, label, "label")                                                                                         \
    C(F, Time, lastUpdateTime, "last_update_time")                                                                     \
    C(F, OptText, url, "url")                                                                                          \
    C(F, OptInt, order, "order")

// order is text in this table, while profiles and scripts keep an integer order, so the two kinds
// can't be swapped freely. profileId is nullable: a rule may belong to no profile.
#define VELTRIN_RAW_RULE_COLUMNS(C, F)                                                                                 \
    C(F, Int, id, "id")                                                                                                \
    C(F, OptInt, profileId, "profile_id")                                                                              \
    C(F, RuleActionCol, ruleAction, "rule_action")                                                                     \
    C(F, OptText, content, "content")                                                                                  \
    C(F, OptText, ruleTarget, "rule_target")                                                                           \
    C(F, OptText, ruleProvider, "rule_provider")                                                                       \
    C(F, OptText, subRule, "sub_rule")                                                                                 \
    C(F, Bool, noResolve, "no_resolve")                                                                                \
    C(F, Bool, src, "src")                                                                                             \
    C(F, OptText, order, "order")

// There is no id column; profileId and ruleId together are the primary key, so both are needed to
// address a row.
#define VELTRIN_RAW_DISABLED_RULE_COLUMNS(C, F)                                                                        \
    C(F, Int, profileId, "profile_id")                                                                                 \
    C(F, Int, ruleId, "rule_id")

// definition is plain Text here and is handed over unparsed, whereas the definition of a custom
// proxy goes through JsonMapConverter. Malformed content in this column is therefore not noticed
// when the row is read. proxies and use are nullable lists, so no list and an empty list are
// different values.
#define VELTRIN_RAW_PROXY_GROUP_COLUMNS(C, F)                                                                          \
    C(F, Int, id, "id")                                                                                                \
    C(F, Int, profileId, "profile_id")                                                                                 \
    C(F, Text, name, "name")                                                                                           \
    C(F, Text, type, "type")                                                                                           \
    C(F, OptStringListCol, proxies, "proxies")                                                                         \
    C(F, OptStringListCol, use, "use")                                                                                 \
    C(F, Text, definition, "definition")                                                                               \
    C(F, OptText, order, "order")

// lastAccessed uses Int and not Time, so callers get and supply the raw stored number without any
// conversion by sqlTime.
#define VELTRIN_ICON_RECORD_COLUMNS(C, F)                                                                              \
    C(F, Text, url, "url")                                                                                             \
    C(F, Int, lastAccessed, "last_accessed")

// The icons sit together in one text column. Changing a single icon means writing the whole list
// again.
#define VELTRIN_RAW_ICON_SET_COLUMNS(C, F)                                                                             \
    C(F, Int, id, "id")                                                                                                \
    C(F, Text, name, "name")                                                                                           \
    C(F, Text, url, "url")                                                                                             \
    C(F, IconsCol, icons, "icons")                                                                                     \
    C(F, OptTime, lastUpdateTime, "last_update_time")                                                                  \
    C(F, OptInt, order, "order")

// kind is an enumeration that must be present, while behavior and format may be NULL and then read
// as no value instead of a default enumerator.
#define VELTRIN_RAW_CLASH_PROVIDER_COLUMNS(C, F)                                                                       \
    C(F, Int, id, "id")                                                                                                \
    C(F, ProviderKindCol, kind, "kind")                                                                                \
    C(F, Text, label, "label")                                                                                         \
    C(F, Text, url, "url")                                                                                             \
    C(F, BehaviorCol, behavior, "behavior")                                                                            \
    C(F, FormatCol, format, "format")                                                                                  \
    C(F, OptInt, order, "order")

// definition is parsed into Json on reading, so text the converter can't accept makes the whole
// row fail to read. emptyOptions may be NULL, which is not the same as an empty set.
#define VELTRIN_RAW_CUSTOM_PROXY_COLUMNS(C, F)                                                                         \
    C(F, Int, id, "id")                                                                                                \
    C(F, JsonMapCol, definition, "definition")                                                                         \
    C(F, OptText, order, "order")                                                                                      \
    C(F, OptStringSetCol, emptyOptions, "empty_options")

// profileId and proxyId form the primary key and refer to profiles and custom_proxies; target is
// the one column that can change while the row keeps its identity.
#define VELTRIN_RAW_PROXY_DIALER_COLUMNS(C, F)                                                                         \
    C(F, Int, profileId, "profile_id")                                                                                 \
    C(F, Int, proxyId, "proxy_id")                                                                                     \
    C(F, Text, target, "target")

// ip is the key column. checkedAt is a Time, so it is stored as a number beside the converted
// quality text.
#define VELTRIN_IP_QUALITY_RECORD_COLUMNS(C, F)                                                                        \
    C(F, Text, ip, "ip")                                                                                               \
    C(F, QualityCol, quality, "quality")                                                                               \
    C(F, Time, checkedAt, "checked_at")

// Runs the column list with VELTRIN_DB_FIELD as C, leaving F to the record macro. For example, the
// line with OptInt, scriptId and "script_id" becomes F with OptInt::Type, scriptId,
// OptInt::initial() and OptInt::kOptions. The SQL name is dropped at this step, so code that needs
// it must expand the COLUMNS list with a C of its own.
#define VELTRIN_RAW_PROFILE_FIELDS(F, R) VELTRIN_RAW_PROFILE_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_SCRIPT_FIELDS(F, R) VELTRIN_RAW_SCRIPT_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_RULE_FIELDS(F, R) VELTRIN_RAW_RULE_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_DISABLED_RULE_FIELDS(F, R) VELTRIN_RAW_DISABLED_RULE_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_PROXY_GROUP_FIELDS(F, R) VELTRIN_RAW_PROXY_GROUP_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_ICON_RECORD_FIELDS(F, R) VELTRIN_ICON_RECORD_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_ICON_SET_FIELDS(F, R) VELTRIN_RAW_ICON_SET_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_CLASH_PROVIDER_FIELDS(F, R) VELTRIN_RAW_CLASH_PROVIDER_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_CUSTOM_PROXY_FIELDS(F, R) VELTRIN_RAW_CUSTOM_PROXY_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_RAW_PROXY_DIALER_FIELDS(F, R) VELTRIN_RAW_PROXY_DIALER_COLUMNS(VELTRIN_DB_FIELD, F)
#define VELTRIN_IP_QUALITY_RECORD_FIELDS(F, R) VELTRIN_IP_QUALITY_RECORD_COLUMNS(VELTRIN_DB_FIELD, F)
// clang-format on

// The mapping between a row record and its table.
template <typename Row> struct RowTraits;

// Declares the record class, the companion as an alias of its Patch, and the RowTraits
// specialisation. RowTraits has no general definition, so using it with a type not listed below
// fails to compile. The two columns() overloads differ on missing values: a record whose order is
// empty yields no entry for order, so an update made from it leaves the stored order alone, while
// a companion whose order slot is present without a value yields NULL and clears it. Comments in
// the body use the block form because a line comment would swallow the continued lines.
#define VELTRIN_DB_ROW(Name, FIELDS, Companion)                                                                        \
    class Name {                                                                                                       \
        VELTRIN_RECORD(Name, FIELDS)                                                                                   \
    };                                                                                                                 \
    using Companion = Name::Patch;                                                                                     \
    template <> struct RowTraits<Name> {                                                                               \
        static const TableInfo &table();                                                                               \
        /* throws RowMappingError (or the converter's failure) */                                                      \
        static Name read(const SqlRow &row);                                                                           \
        /* the same values, for a mapper that takes them over */                                                       \
        static Name::Data readData(const SqlRow &row);                                                                 \
        /* every field that holds a value, in storage form */                                                          \
        static ColumnValues columns(const Name &row);                                                                  \
        /* every present slot; a present slot without value gives NULL */                                              \
        static ColumnValues columns(const Companion &changes);                                                         \
    };

// The arguments are the record name, its FIELDS list and the companion name. ProfilesCompanion and
// RawProfile::Patch are thus one and the same type. The companion names follow the table and the
// record names follow a single row.
VELTRIN_DB_ROW(RawProfile, VELTRIN_RAW_PROFILE_FIELDS, ProfilesCompanion)
VELTRIN_DB_ROW(RawScript, VELTRIN_RAW_SCRIPT_FIELDS, ScriptsCompanion)
VELTRIN_DB_ROW(RawRule, VELTRIN_RAW_RULE_FIELDS, RulesCompanion)
VELTRIN_DB_ROW(RawDisabledRule, VELTRIN_RAW_DISABLED_RULE_FIELDS, DisabledRulesCompanion)
VELTRIN_DB_ROW(RawProxyGroup, VELTRIN_RAW_PROXY_GROUP_FIELDS, ProxyGroupsCompanion)
VELTRIN_DB_ROW(IconRecord, VELTRIN_ICON_RECORD_FIELDS, IconRecordsCompanion)
VELTRIN_DB_ROW(RawIconSet, VELTRIN_RAW_ICON_SET_FIELDS, IconSetsCompanion)
VELTRIN_DB_ROW(RawClashProvider, VELTRIN_RAW_CLASH_PROVIDER_FIELDS, ClashProvidersCompanion)
VELTRIN_DB_ROW(RawCustomProxy, VELTRIN_RAW_CUSTOM_PROXY_FIELDS, CustomProxiesCompanion)
VELTRIN_DB_ROW(RawProxyDialer, VELTRIN_RAW_PROXY_DIALER_FIELDS, ProxyDialersCompanion)
VELTRIN_DB_ROW(IpQualityRecord, VELTRIN_IP_QUALITY_RECORD_FIELDS, IpQualitiesCompanion)

// Insert forms: the required columns are arguments, the rest come from
// `more` (absent unless given there).
ProfilesCompanion profilesInsert(ProfileType type, const QString &label, const QString &url, ExtendType extendType,
                                 qint64 autoUpdateDurationMillis, bool autoUpdate,
                                 const OrderedMap<QString> &selectedMap, const OrderedSet<QString> &unfoldSet,
                                 ProfilesCompanion more = {});
// id is not a required column, so it is not an argument: set it in `more` to choose one, or leave
// it absent and let the database assign it. `more` is taken by value, so the caller's change set
// is not altered.
ScriptsCompanion scriptsInsert(const QString &label, const DateTime &lastUpdateTime, ScriptsCompanion more = {});
// rule_action is the sole column of rules that the schema marks as required. If `more` gives no
// profileId, the column is left out of the insert and the rule belongs to no profile.
RulesCompanion rulesInsert(RuleAction ruleAction, RulesCompanion more = {});
// Takes no `more`, since the two arguments already cover every column of the table.
DisabledRulesCompanion disabledRulesInsert(qint64 profileId, qint64 ruleId);
// definition is NOT NULL yet not an argument, because the schema gives it a default: when `more`
// leaves it absent, the database fills in an empty JSON object.
ProxyGroupsCompanion proxyGroupsInsert(qint64 profileId, const QString &name, const QString &type,
                                       ProxyGroupsCompanion more = {});
// url is the primary key, so a plain insert for a url that is already stored violates it; renewing
// lastAccessed needs an update or a replacing insert.
IconRecordsCompanion iconRecordsInsert(const QString &url, qint64 lastAccessed);
// icons has no default in the schema, so a set without icons still has to pass an empty list.
IconSetsCompanion iconSetsInsert(const QString &name, const QString &url, const QList<IconSetIcon> &icons,
                                 IconSetsCompanion more = {});
// behavior, format and order are nullable and come through `more`; left absent, they are stored as
// NULL.
ClashProvidersCompanion clashProvidersInsert(ProviderKind kind, const QString &label, const QString &url,
                                             ClashProvidersCompanion more = {});
// Both ids carry foreign keys, so the profile and the custom proxy have to be stored before this
// row.
ProxyDialersCompanion proxyDialersInsert(qint64 profileId, qint64 proxyId, const QString &target);
// The table holds one row per ip, so a new result for a known address has to replace or update the
// earlier row.
IpQualitiesCompanion ipQualitiesInsert(const QString &ip, const IpQuality &quality, const DateTime &checkedAt);

// The check before every write: for an insert, every required column must
// be present. Throws InvalidDataException naming the missing columns.
void checkChangeSet(const TableInfo &table, const ColumnValues &columns, bool isInsert);

} // namespace veltrin
