// The writer's bytes for a large varied document are pinned: the MD5 of the
// running configuration's text decides whether it is applied again, so a
// faster writer must give exactly the bytes the previous one gave.

#include "tests/support/varied_yaml_document.h"
#include "veltrin/yaml/yaml.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using veltrin::Json;
using veltrin::test::VariedYamlDocument;

namespace {

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    return h;
}

const Json &document() {
    static const Json doc = VariedYamlDocument::make(58, 4000);
    return doc;
}

TEST(YamlWriterOutput, TheVariedDocumentIsWrittenAsBefore) {
    // Size and FNV-1a digest of each section written on its own, recorded
    // from the byte-by-byte writer; one row per section so that a change
    // points at the kind of text it touches.
    struct Row {
        const char *section;
        size_t size;
        std::uint64_t digest;
    };
    const std::vector<Row> expected = {
        {"fragments", 1442, 0x04647c862aacb4edull},     {"fragment keys", 2106, 0x80619f74f58a1689ull},
        {"boundaries", 2712021, 0x2719c93e97077853ull}, {"long", 552561, 0x05ff3d38761e0e3aull},
        {"mixed", 549154, 0x6f23ee93cea5c580ull},
    };
    ASSERT_EQ(document().size(), expected.size());
    for (const Row &row : expected) {
        const std::string text = veltrin::writeYaml(Json::object({{row.section, document().at(row.section)}}));
        EXPECT_EQ(text.size(), row.size) << row.section;
        EXPECT_EQ(fnv1a(text), row.digest) << row.section << " 0x" << std::hex << fnv1a(text);
    }

    // The whole document, through both entry points, and every text quoted
    // on its own line.
    std::vector<veltrin::YamlEntry> entries;
    for (const auto &[key, value] : document().items())
        entries.push_back({key, &value});
    const std::string whole = veltrin::writeYaml(document());
    EXPECT_EQ(veltrin::writeYamlEntries(entries), whole);
    EXPECT_EQ(whole.size(), 3817284u);
    EXPECT_EQ(fnv1a(whole), 0x9e341f215b9fc9a9ull) << std::hex << fnv1a(whole);

    std::string quoted;
    for (const auto *list : {&VariedYamlDocument::fragments(), &VariedYamlDocument::malformedFragments()})
        for (const std::string &f : *list)
            quoted += veltrin::writeYamlQuoted(f);
    for (const Json &b : document().at("boundaries"))
        for (const Json &t : b.at("values"))
            quoted += veltrin::writeYamlQuoted(t.get_ref<const std::string &>());
    EXPECT_EQ(quoted.size(), 1388941u);
    EXPECT_EQ(fnv1a(quoted), 0xd97d0835836c796bull) << std::hex << fnv1a(quoted);
}

TEST(YamlWriterOutput, TheVariedDocumentReadsBackAsItself) {
    // Valid UTF-8 throughout: every text, key and number comes back.
    const Json valid = VariedYamlDocument::make(59, 2000, false);
    const std::string text = veltrin::writeYaml(valid);
    EXPECT_TRUE(veltrin::loadPlainYaml(text) == valid); // not printed: megabytes

    // With malformed UTF-8 (written as U+FFFD) the text is still YAML that
    // a reader takes whole.
    EXPECT_NO_THROW(veltrin::loadPlainYaml(veltrin::writeYaml(document())));
}

} // namespace
