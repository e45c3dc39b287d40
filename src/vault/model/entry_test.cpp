#include "vault/model/entry.h"

#include <gtest/gtest.h>

#include "testing/entries.h"

namespace velto::vault {
namespace {
using json::Json;

std::string dom_dump(const VaultEntry& e) { return to_json(e).dump(-1, ' ', false, Json::error_handler_t::replace); }

TEST(EntryWriter, DirectWriterGivesTheDomBytes) {
  std::vector<VaultEntry> table;
  table.push_back(VaultEntry{});  // everything absent or empty
  table.push_back(testing::fully_populated_entry());
  {
    VaultEntry e = testing::fully_populated_entry();  // ill-formed UTF-8 everywhere a text goes
    e.path = "/v/\xFF\xFE.md";
    e.title = "cut \xE2\x82";
    e.aliases = {"\xC0\xAF", "\xED\xA0\x80"};
    e.snippet = "line\xE2\x80\xA8sep \xE2\x28\xA1";
    e.relationships = {{"\x80key", {"\xF4\x90\x80\x80"}}};
    e.properties = Json{{"k\xFF", "v\xC3"}};
    e.visible = true;
    e.order = 0;
    table.push_back(e);
  }
  {
    VaultEntry e = testing::fully_populated_entry();  // a properties member that is not an object is written as {}
    e.properties = Json::array({1, 2});
    e.aliases.clear();
    e.relationships.clear();
    e.is_a.reset();
    e.visible.reset();
    table.push_back(e);
  }
  for (const auto& e : table) {
    std::string out = "prefix,";
    append_json(out, e);
    EXPECT_EQ(out, "prefix," + dom_dump(e));
    // And the bytes read back as the same entry (the cache file's round trip).
    if (e.properties.is_object() && e.path.find('\xFF') == std::string::npos) {
      EXPECT_EQ(entry_from_json(Json::parse(out.substr(7))), e);
    }
  }
}

}  // namespace
}  // namespace velto::vault
