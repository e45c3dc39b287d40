/*
 * Holds the direct writer append_json to the bytes that dumping the to_json tree gives. The table
 * covers an empty entry, one filled with extreme values, one with ill-formed UTF-8 and one whose
 * properties are not an object. Where nothing is lost in writing, the text is also parsed back and
 * must equal the entry it came from.
 */
#include "vault/entry.h"

#include <gtest/gtest.h>

namespace velto::vault {
namespace {
using json::Json;

// Compact form with non-ASCII text left as it is. The replace handler puts U+FFFD for ill-formed
// UTF-8, where the default handler would throw.
std::string dom_dump(const VaultEntry& e) { return to_json(e).dump(-1, ' ', false, Json::error_handler_t::replace); }

VaultEntry all_set() {
  VaultEntry e;
  e.path = "/vault/notes/Project \"Alpha\".md";
  e.filename = "Project \"Alpha\".md";
  e.title = "Project \\ Alpha\t/ \xF0\x9F\x9A\x80";
  e.is_a = "Project";
  e.aliases = {"PA", "", "a\nb"};
  e.belongs_to = {"[[Area]]"};
  e.related_to = {"[[X]]", "[[Y|why]]"};
  e.status = "Active";
  e.archived = true;
  e.modified_at = UINT64_MAX;
  e.created_at = 0;
  e.file_size = 123456789;
  e.snippet = std::string("ctrl \x01\x1f\x7f nul \0 end", 20);
  e.relationships = {{"Belongs to", {"[[Area]]"}}, {"Empty", {}}, {"z\"q", {"a", "b"}}};
  e.icon = "rocket";
  e.color = "#ff0000";
  e.order = INT64_MIN;
  e.sidebar_label = "Projects";
  e.template_ = "## Heading\n";
  e.sort = "modified:desc";
  e.view = "list";
  e.note_width = "wide";
  e.visible = false;
  e.organized = true;
  e.favorite = true;
  e.favorite_index = -7;
  e.word_count = UINT32_MAX;
  e.outgoing_links = {"Area", "X"};
  // The last number, `big`, is UINT64_MAX, which a signed 64-bit integer cannot hold.
  e.properties = Json::parse(R"({"priority":3,"score":-2.5,"done":false,"owner":null,
      "tags":["a","b"],"nested":{"deep":{"list":[1,{"k":"v"}],"empty":{}}},"big":18446744073709551615})");
  e.list_properties_display = {"tags"};
  e.has_h1 = true;
  e.file_kind = "text";
  return e;
}

TEST(EntryWriter, DirectWriterGivesTheDomBytes) {
  std::vector<VaultEntry> table;
  table.push_back(VaultEntry{});  // everything absent or empty
  table.push_back(all_set());
  {
    VaultEntry e = all_set();  // ill-formed UTF-8 everywhere a text goes
    e.path = "/v/\xFF\xFE.md";
    // Ends inside a three-byte sequence, so the writer meets the end of the text while still
    // expecting a byte.
    e.title = "cut \xE2\x82";
    // An overlong form of "/" and an encoded surrogate: both have the bit layout of UTF-8 yet are
    // not valid.
    e.aliases = {"\xC0\xAF", "\xED\xA0\x80"};
    e.snippet = "line\xE2\x80\xA8sep \xE2\x28\xA1";
    // A lone continuation byte as key, and a value that would decode above U+10FFFF.
    e.relationships = {{"\x80key", {"\xF4\x90\x80\x80"}}};
    e.properties = Json{{"k\xFF", "v\xC3"}};
    e.visible = true;
    e.order = 0;
    table.push_back(e);
  }
  {
    VaultEntry e = all_set();  // a properties member that is not an object is written as {}
    e.properties = Json::array({1, 2});
    e.aliases.clear();
    e.relationships.clear();
    e.is_a.reset();
    e.visible.reset();
    table.push_back(e);
  }
  for (const auto& e : table) {
    // Text already in the buffer must survive, since append_json adds to it; the seven bytes of
    // "prefix," are cut off again before parsing.
    std::string out = "prefix,";
    append_json(out, e);
    EXPECT_EQ(out, "prefix," + dom_dump(e));
    // And the bytes read back as the same entry (the cache file's round trip).
    if (e.properties.is_object() && e.path.find('\xFF') == std::string::npos) {
      // Entries with replaced bytes or with properties written as {} are left out, because their
      // text no longer holds the original values.
      EXPECT_EQ(entry_from_json(Json::parse(out.substr(7))), e);
    }
  }
}

}  // namespace
}  // namespace velto::vault
