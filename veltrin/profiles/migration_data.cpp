/*
 * Picks out the providers without a remote source into a new list, keeping their order; the stored
 * record stays unchanged.
 */
#include "veltrin/profiles/migration_data.h"

#include "veltrin/records/record_impl.h"

namespace veltrin {

VELTRIN_RECORD_IMPL(MigrationData, VELTRIN_MIGRATION_DATA_FIELDS)

QList<ClashProvider> MigrationData::localClashProviders() const {
    QList<ClashProvider> out;
    for (const ClashProvider &provider : clashProviders()) {
        if (!provider.isRemote())
            out.append(provider);
    }
    return out;
}

} // namespace veltrin
