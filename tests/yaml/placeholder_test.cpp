/*
 * Smoke check: an empty object is written as "{}" plus newline.
 */
#include "veltrin/yaml/yaml.h"
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
TEST(YamlSmoke, Builds) { EXPECT_EQ(veltrin::writeYaml(veltrin::Json::object()), "{}\n"); }
