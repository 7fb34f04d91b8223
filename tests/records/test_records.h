/*
 * Declares small record types in which a macro lists the fields and VELTRIN_RECORD turns that list
 * into a class. A list is itself a macro taking two others, F for a field with a default and
 * optional field:: options, and R for a field given by type and name alone. VELTRIN_RECORD
 * receives the list unexpanded, so the list and its class have to agree in name.
 * VELTRIN_RECORD_JSON is added separately, and Speed does without it. Some records hold others as
 * fields, so the order of the classes matters: a field's type has to be declared before the class
 * that uses it.
 */
#pragma once

// Records declared the way the application declares them, covering every
// field kind and option of the machinery.

#include "veltrin/common/json.h"
#include "veltrin/enum/enums.h"
#include "veltrin/records/record.h"

#include <QObject>

namespace veltrin::test {

// Both rates are Number and start at 0. The list is written out again for Speed instead of being
// shared, so a change here doesn't reach that type.
#define VELTRIN_TRAFFIC_FIELDS(F, R)                                                                                   \
    F(Number, up, 0)                                                                                                   \
    F(Number, down, 0)

// Q_GADGET gives this plain value class the meta-object that Q_PROPERTY needs without making it a
// QObject, so it can still be copied.
class Traffic {
    Q_GADGET
    Q_PROPERTY(double upRate READ upRate CONSTANT)
    VELTRIN_RECORD(Traffic, VELTRIN_TRAFFIC_FIELDS)
    VELTRIN_RECORD_JSON(Traffic)
public:
    // Computed from up on each call and absent from the field list, so upRate is a property
    // without being a record field. The explicit public label keeps it callable whatever access
    // section the macros above end in.
    double upRate() const { return up().toDouble(); }
};

// The fourth argument of routeAddress gives it the key "route-address", which can't be a C++
// identifier because of its hyphen. The other fields carry no key of their own. The defaults
// differ from zero or empty for device, stack and mtu, so a field that lost its default would
// show.
#define VELTRIN_TUN_FIELDS(F, R)                                                                                       \
    F(bool, enable, false)                                                                                             \
    F(QString, device, QStringLiteral("Orbelith"))                                                                     \
    F(TunStack, stack, TunStack::mips)                                                                                 \
    F(QStringList, routeAddress, {}, field::key("route-address"))                                                      \
    F(qint64, mtu, 9000)

class Tun {
    VELTRIN_RECORD(Tun, VELTRIN_TUN_FIELDS)
    VELTRIN_RECORD_JSON(Tun)
};

using HostMap = OrderedMap<QString>;

// Only id is declared with R; the rest have defaults. globalUa and note are both optional strings
// that start absent, and differ only in field::omitIfAbsent, so they show the option against the
// plain case. In the same way dnsMode carries field::unknownAsDefault while mode, also an enum,
// does not. The default of pages stands in extra parentheses because the preprocessor would
// otherwise split it at the comma between its two labels. Comments can't go between the lines,
// since each backslash joins the next line to the macro.
#define VELTRIN_SAMPLE_FIELDS(F, R)                                                                                    \
    R(qint64, id)                                                                                                      \
    F(QString, label, {})                                                                                              \
    F(double, ratio, 1.5)                                                                                              \
    F(Mode, mode, Mode::rule)                                                                                          \
    F(std::optional<LogLevel>, level, std::nullopt)                                                                    \
    F(std::optional<QString>, globalUa, std::nullopt, field::omitIfAbsent)                                             \
    F(std::optional<QString>, note, std::nullopt)                                                                      \
    F(QString, password, {}, field::secret)                                                                            \
    F(QList<qint64>, order, {})                                                                                        \
    F(OrderedSet<PageLabel>, pages, (OrderedSet<PageLabel>{PageLabel::dashboard, PageLabel::proxies}))                 \
    F(HostMap, hosts, {})                                                                                              \
    F(Tun, tun, {})                                                                                                    \
    F(std::optional<DateTime>, updatedAt, std::nullopt)                                                                \
    F(Duration, interval, Duration(0))                                                                                 \
    F(Json, extra, {})                                                                                                 \
    F(DnsMode, dnsMode, DnsMode::normal, field::key("enhanced-mode"), field::unknownAsDefault)                         \
    F(QString, cache, QStringLiteral("runtime"), field::notWritten)

class Sample {
    VELTRIN_RECORD(Sample, VELTRIN_SAMPLE_FIELDS)
    VELTRIN_RECORD_JSON(Sample)
};

// The single field is an enum declared with R, so unlike the mode of Sample there is no default to
// fall back on.
#define VELTRIN_NEEDS_MODE_FIELDS(F, R) R(Mode, mode)

class NeedsMode {
    VELTRIN_RECORD(NeedsMode, VELTRIN_NEEDS_MODE_FIELDS)
    VELTRIN_RECORD_JSON(NeedsMode)
};

#define VELTRIN_SPEED_FIELDS(F, R)                                                                                     \
    F(Number, up, 0)                                                                                                   \
    F(Number, down, 0)

// Same fields as Traffic, another kind.
class Speed {
    VELTRIN_RECORD(Speed, VELTRIN_SPEED_FIELDS)
};

} // namespace veltrin::test

namespace veltrin::test {

// payload has no default and target has one, so a Rule pairs a required field with an optional one
// inside the list that Settings holds.
#define VELTRIN_RULE_FIELDS(F, R)                                                                                      \
    R(QString, payload)                                                                                                \
    F(RuleTarget, target, RuleTarget::DIRECT)

class Rule {
    VELTRIN_RECORD(Rule, VELTRIN_RULE_FIELDS)
    VELTRIN_RECORD_JSON(Rule)
};

// Innermost level of the nesting: Settings holds an Inner, which holds a Deep.
#define VELTRIN_DEEP_FIELDS(F, R)                                                                                      \
    F(QString, x, {})                                                                                                  \
    F(qint64, y, 0)

class Deep {
    VELTRIN_RECORD(Deep, VELTRIN_DEEP_FIELDS)
    VELTRIN_RECORD_JSON(Deep)
};

#define VELTRIN_INNER_FIELDS(F, R)                                                                                     \
    F(qint64, a, 0)                                                                                                    \
    F(Deep, deep, {})

class Inner {
    VELTRIN_RECORD(Inner, VELTRIN_INNER_FIELDS)
    VELTRIN_RECORD_JSON(Inner)
};

// Covers values inside values: a record two levels down (inner, then deep), a list of records and
// a list of lists. names starts with one entry rather than empty, so an emptied list can be told
// apart from an untouched one.
#define VELTRIN_SETTINGS_FIELDS(F, R)                                                                                  \
    F(QStringList, names, (QStringList{"first"}))                                                                      \
    F(Mode, mode, Mode::rule)                                                                                          \
    F(Inner, inner, {})                                                                                                \
    F(QList<Rule>, rules, {})                                                                                          \
    F(QList<QList<qint64>>, grid, {})

class Settings {
    VELTRIN_RECORD(Settings, VELTRIN_SETTINGS_FIELDS)
    VELTRIN_RECORD_JSON(Settings)
};

} // namespace veltrin::test
