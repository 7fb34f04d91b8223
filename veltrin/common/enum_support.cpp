/*
 * Builds and searches the tables that tie an enumeration's values to their names. A value's
 * declaration position is its index in both name lists, so the two must stay equally long and in
 * the same order. Lookups answer with that index, or -1 when nothing matches exactly, case
 * included.
 */
#include "veltrin/common/enum_support.h"

#include <cstdio>
#include <cstdlib>

namespace veltrin {

int EnumTable::indexOfWire(QStringView wire) const {
    for (int i = 0; i < wireNames.size(); ++i) {
        if (wireNames[i] == wire)
            return i;
    }
    return -1;
}

int EnumTable::indexOfName(QStringView name) const {
    for (int i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return -1;
}

QString EnumTable::missingValueMessage() const {
    return QStringLiteral("A value must be provided. Supported values: ") + wireNames.join(QStringLiteral(", "));
}

QString EnumTable::unknownValueMessage(const QString &name) const {
    return u'`' + name + QStringLiteral("` is not one of the supported values: ") +
           wireNames.join(QStringLiteral(", "));
}

EnumTable makeEnumTable(const char *enumName, std::string_view valueList, int count,
                        std::initializer_list<std::pair<int, const char *>> wireOverrides) {
    EnumTable t;
    t.enumName = QString::fromLatin1(enumName);
    // The preprocessor hands the list over as "a, b, c" (line breaks become
    // blanks), so splitting at commas and trimming gives the names.
    const QString list = QString::fromLatin1(valueList.data(), qsizetype(valueList.size()));
    for (const QString &part : list.split(u',')) {
        const QString name = part.trimmed();
        if (!name.isEmpty())
            t.names.append(name);
    }
    // Positions serve as values, so they must run from 0 without gaps: a list "a = 5, b" has two
    // names but a count of 7, and stops here.
    if (t.names.size() != count) {
        std::fprintf(stderr, "enumeration %s: %d names for %d values\n", enumName, int(t.names.size()), count);
        std::abort();
    }
    // Overrides touch only this copy; fakeIp at index 1 stays in names while wireNames[1] becomes
    // "fake-ip".
    t.wireNames = t.names;
    for (const auto &[index, wire] : wireOverrides)
        t.wireNames[index] = QString::fromUtf8(wire);
    return t;
}

} // namespace veltrin
