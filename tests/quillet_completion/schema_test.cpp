/*
 * Pins the node counts of the loaded schema, so data that adds or drops nodes needs new numbers.
 */
#include "quillet/completion/yaml_schema.h"

#include <gtest/gtest.h>

using namespace quillet;

TEST(CompletionSchema, DataLoadsIntoSharedNodes) {
    const YamlSchemaStats stats = yamlSchemaStats();
    EXPECT_EQ(stats.maps, 87);
    EXPECT_EQ(stats.lists, 26);
    EXPECT_EQ(stats.scalars, 94);
    EXPECT_EQ(stats.styledScalars, 7);
}
