/*
 * Runs the saved-view functions on throwaway vault folders and compares the outcome by filename,
 * by JSON or byte by byte. View files are either put straight on disk or written by save_view,
 * then listed by scan_views. The tests pin the written YAML form, the listing order, the files a
 * listing drops, the move out of the old folder, and the rules of saving and deleting. Each test
 * makes its own TempDir, so none depends on another having run.
 */
#include "vault/edit/views.h"

#include <sys/stat.h>

#include <functional>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/fs.h"
#include "testing/temp_home.h"

namespace velto::vault {
namespace {
using testing::TempDir;
using json::Json;

// Already in the writer's own form, with null for absent texts and `regex` present where it is
// true, so reading it and writing it again must give back these same bytes.
constexpr const char* kExample = R"(name: Active projects
icon: null
color: null
order: 1
sort: null
filters:
  all:
  - field: type
    op: equals
    value: Project
  - any:
    - field: status
      op: is_empty
      value: null
    - field: status
      op: contains
      value: act
      regex: true
)";

std::vector<std::string> names(const std::vector<ViewFile>& views) {
  std::vector<std::string> out;
  for (auto& v : views) out.push_back(v.filename);
  return out;
}

TEST(Views, WrittenInTheExactFormAndReadBack) {
  TempDir v;
  testing::write_file(v / "views/a.yml", kExample);
  auto views = scan_views(v.path());
  ASSERT_EQ(views.size(), 1u);
  EXPECT_EQ(view_to_yaml(views[0].definition), kExample);
  // Absent optionals: icon, color, sort as null; no order, no list properties; a false
  // regex and unknown keys dropped; texts that would read as something else quoted.
  auto d = view_definition_from_json(Json::parse(R"({"name":"12","filters":{"any":[
      {"field":"x","op":"before","regex":false,"extra":1},
      {"field":"t","op":"any_of","value":["a","true",{"k":"multi\nline"}]}]},"unknown":true})"));
  // Saved through the real file path so that the reader is tried on the writer's quoting and block
  // text as well.
  save_view(v.path(), "b.yml", d);
  EXPECT_EQ(testing::read_file(v / "views/b.yml"),
            "name: '12'\nicon: null\ncolor: null\nsort: null\nfilters:\n  any:\n  - field: x\n    op: before\n    value: null\n"
            "  - field: t\n    op: any_of\n    value:\n    - a\n    - 'true'\n    - k: |-\n        multi\n        line\n");
  // a.yml has order 1 and b.yml has none, so the saved view is the second one listed.
  auto back = scan_views(v.path());
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(to_json(back[1].definition), to_json(d));
  // rfind from position 0 can match only at the start, which makes this a prefix test on the key
  // order of the dumped text.
  EXPECT_EQ(to_json(back[1]).dump().rfind(R"({"filename":"b.yml","definition":{"name":"12","icon":null,)", 0), 0u);
}

TEST(Views, ListingSkipsWhatItCannotReadAndSorts) {
  TempDir v;
  // A null `order` leaves the key out altogether, which is not the same as order 0.
  auto view = [](const char* order) {
    return std::string("name: n\n") + (order ? std::string("order: ") + order + "\n" : "") + "filters:\n  all: []\n";
  };
  testing::write_file(v / "views/z.yml", view("-1"));
  testing::write_file(v / "views/y.yml", view("0"));
  testing::write_file(v / "views/x.yml", view("5"));
  testing::write_file(v / "views/b.yml", view("2"));
  testing::write_file(v / "views/a.yml", view("2"));
  testing::write_file(v / "views/none.yml", view(nullptr));
  // The largest 64-bit order is still read, and listed ahead of the view that has none.
  testing::write_file(v / "views/max.yml", view("9223372036854775807"));
  // The extension must be exactly .yml, letter case included, and subfolders are not entered. The
  // folder named dir.yml shows that a matching name alone is not enough.
  testing::write_file(v / "views/other.yaml", view("1"));
  testing::write_file(v / "views/caps.YML", view("1"));
  testing::write_file(v / "views/sub/in.yml", view("1"));
  ::mkdir((v / "views/dir.yml").c_str(), 0755);
  // In turn: broken YAML, no name, no filters, both group kinds at once, neither kind, an unknown
  // operation, a fractional order, a quoted order, and a number as field. Each must drop out
  // without spoiling the rest of the listing.
  for (const char* bad : {"name: [\n", "filters:\n  all: []\n", "name: n\n", "name: n\nfilters:\n  all: []\n  any: []\n",
                          "name: n\nfilters: {}\n", "name: n\nfilters:\n  all:\n  - field: f\n    op: like\n",
                          "name: n\norder: 1.5\nfilters:\n  all: []\n", "name: n\norder: '3'\nfilters:\n  all: []\n",
                          "name: n\nfilters:\n  all:\n  - field: 42\n    op: equals\n"}) {
    // Static, so the count survives the loop's rounds and the nine texts land in bad0.yml to
    // bad8.yml.
    static int i = 0;
    testing::write_file(v / ("views/bad" + std::to_string(i++) + ".yml"), bad);
  }
  // Orders run -1, 0, 2, 2, 5, the maximum, then absent. The tie at 2 is settled by filename,
  // a.yml before b.yml.
  EXPECT_EQ(names(scan_views(v.path())),
            (std::vector<std::string>{"z.yml", "y.yml", "a.yml", "b.yml", "x.yml", "max.yml", "none.yml"}));
  TempDir empty;
  EXPECT_TRUE(scan_views(empty.path()).empty());
  // Listing a vault without views must not create the folder.
  EXPECT_FALSE(fs::exists(empty / "views"));
}

TEST(Views, LegacyFolderMovesWithoutReplacing) {
  TempDir v;
  testing::write_file(v / ".velto/views/old.yml", "name: old\nfilters:\n  all: []\n");
  testing::write_file(v / ".velto/views/taken.yml", "name: legacy\nfilters:\n  all: []\n");
  testing::write_file(v / "views/taken.yml", "name: current\nfilters:\n  all: []\n");
  auto views = scan_views(v.path());
  ASSERT_EQ(views.size(), 2u);
  // Neither view has an order, so filenames decide: old.yml, then taken.yml. The file already in
  // "views" wins and the old one stays where it was.
  EXPECT_EQ(views[1].definition.name, "current");
  EXPECT_TRUE(fs::exists(v / "views/old.yml"));
  EXPECT_TRUE(fs::exists(v / ".velto/views/taken.yml"));
  ::unlink((v / ".velto/views/taken.yml").c_str());
  // With taken.yml gone, last.yml is the old folder's only file. Moving it empties the folder,
  // which is then removed, while its parent stays.
  testing::write_file(v / ".velto/views/last.yml", "name: last\nfilters:\n  all: []\n");
  scan_views(v.path());
  EXPECT_FALSE(fs::exists(v / ".velto/views"));
  EXPECT_TRUE(fs::exists(v / ".velto"));
}

TEST(Views, SaveAndDeleteRules) {
  TempDir v;
  auto d = view_definition_from_json(Json::parse(R"({"name":"n","order":3,"filters":{"all":[]}})"));
  // A whole number written as 3.0 is refused too: the order must be a JSON integer.
  EXPECT_THROW(view_definition_from_json(Json::parse(R"({"name":"n","order":3.0,"filters":{"all":[]}})")), json::DecodeError);
  EXPECT_THROW(view_definition_from_json(Json::parse(R"({"name":42,"filters":{"all":[]}})")), json::DecodeError);
  // The seven values by position, with null for each absent optional and an empty list for the
  // displayed properties.
  auto positional = view_definition_from_json(Json::parse(R"(["n",null,null,3,null,[],{"all":[]}])"));
  EXPECT_EQ(to_json(positional), to_json(d));
  try {
    save_view(v.path(), "x.yaml", d);
    // Reached only when save_view did not throw.
    FAIL();
  } catch (const CommandError& e) {
    EXPECT_STREQ(e.what(), "Filename must end with .yml");
  }
  save_view(v.path(), "x.yml", d);
  EXPECT_EQ(testing::read_file(v / "views/x.yml"), "name: n\nicon: null\ncolor: null\norder: 3\nsort: null\nfilters:\n  all: []\n");
  delete_view(v.path(), "x.yml");
  // The file is already gone, and the second call must still return normally.
  delete_view(v.path(), "x.yml");
  EXPECT_FALSE(fs::exists(v / "views/x.yml"));
}

}  // namespace
}  // namespace velto::vault
