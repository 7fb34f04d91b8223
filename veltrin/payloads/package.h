#pragma once

// An installed application as per-application access control lists it. On
// this platform no package is ever read, so the list is always empty; the
// fields are those the access-control screen sorts and filters by.

#include "veltrin/records/record.h"

namespace veltrin {

#define VELTRIN_PACKAGE_FIELDS(F, R)                                                                                   \
    R(QString, packageName)                                                                                            \
    F(QString, label, {})                                                                                              \
    F(bool, system, false)                                                                                             \
    F(bool, internet, true)                                                                                            \
    F(qint64, lastUpdateTime, 0)

class Package {
    VELTRIN_RECORD(Package, VELTRIN_PACKAGE_FIELDS)
};

} // namespace veltrin
