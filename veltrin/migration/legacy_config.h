#pragma once

// The conversion of the oldest settings layout (data version 0), in which
// one settings object held everything: profiles, scripts with their content,
// the global rules and, per profile, its added rules, disabled rules and
// script choice, all under text ids. The result is today's settings object
// plus records under fresh 64-bit ids, ready for the database; on the way
// each script's content becomes "scripts/<id>.js" and each profile's file is
// copied to "profiles/<new id>.yaml".
//
// One id map (old text id -> new id) serves scripts, global rules, profiles
// and added rules, filled in that order: the same old text anywhere gets the
// same new id.

#include "veltrin/common/json.h"
#include "veltrin/profiles/migration_data.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace veltrin {

// Converts `configMap` in place and gives the migration data (settings
// object, global then per-profile rules, scripts, profiles, disabled rules;
// `includesTables` true). Reads profile files below `sourcePath`, writes
// script and profile files below `targetPath`. Blocking.
//
// A malformed item fails the whole conversion (JsonReadError naming its
// place: a rule id that is not a text, a profile that is not an object or
// that the profile reader refuses), as does a file that cannot be written
// or copied. Unusable items are dropped silently: scripts lacking an id,
// content or label, profiles whose id is not a plain file name, disabled
// rules naming no converted rule.
MigrationData migrateLegacyConfig(Json &configMap, const QString &sourcePath, const QString &targetPath);

// The conversion in a background worker over the home directory (source and
// target alike).
QCoro::Task<MigrationData> oldToNowTask(Json configMap);

// An old profile's "overrideData" as an "overwrite" object: enabled rules
// become a standard list of added rules; an override list always ends up
// with a catch-all (an item `matchId` / "MATCH,DIRECT" when it had none).
// Nothing unless enabled with a rule object.
std::optional<Json> overwriteOfOverrideData(const Json &overrideData, const QString &matchId);

// Whether a rule item's "value" is a MATCH rule.
bool isLegacyMatchRule(const Json &item);

} // namespace veltrin
