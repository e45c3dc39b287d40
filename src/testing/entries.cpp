/*
 * Fills one record with values that strain a reader or writer: quotes, backslashes, control
 * characters, empty items and integers at the ends of their ranges.
 */
#include "testing/entries.h"

#include <cstdint>

namespace velto::testing {

vault::VaultEntry fully_populated_entry() {
  vault::VaultEntry e;
  e.path = "/vault/notes/Project \"Alpha\".md";
  e.filename = "Project \"Alpha\".md";
  e.title = "Project \\ Alpha\t/ \xF0\x9F\x9A\x80";
  e.is_a = "Project";
  e.aliases = {"PA", "", "a\nb"};
  e.belongs_to = {"[[Area]]"};
  e.related_to = {"[[X]]", "[[Y|why]]"};
  e.status = "Active";
  e.archived = true;
  // Above INT64_MAX, so code that passes it through a signed 64-bit integer would change it.
  e.modified_at = UINT64_MAX;
  e.created_at = 0;
  e.file_size = UINT64_MAX;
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
  // u is the largest unsigned 64-bit value and big is one more, which no 64-bit integer can hold;
  // -0, 1e300 and the nested empty containers are further edge cases.
  e.properties = json::Json::parse(
      R"({"priority":3,"n":-5,"u":18446744073709551615,"big":18446744073709551616,"score":-2.5,"f":0.1,)"
      R"("e":1e300,"z":-0,"done":false,"owner":null,"s":"\u00e9","tags":["a","b"],"a":[1,"x",null,[]],)"
      R"("nested":{"deep":{"list":[1,{"k":"v"}],"empty":{}}}})");
  e.list_properties_display = {"tags"};
  e.has_h1 = true;
  e.file_kind = "text";
  return e;
}

}  // namespace velto::testing
