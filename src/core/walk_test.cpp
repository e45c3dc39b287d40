#include "core/walk.h"

#include <algorithm>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_home.h"

namespace velto::fs {
namespace {

// One vault holding every case the callers' rules differ on: hidden folders and files,
// ".git", the application's folder, a link back to the vault (a loop), a link to a folder
// outside, a note that is a link, and a broken link.
struct Fixture {
  testing::TempDir outside, dir;
  std::string root = dir / "vault";
  Fixture() {
    testing::write_file(outside / "o.md", "");
    for (auto rel : {"a.md", ".hidden/h.md", ".git/g.md", "_velto/v.md", "sub/b.md", "sub/.gitignore"})
      testing::write_file(root + "/" + rel, "");
    ::symlink(".", (root + "/loop").c_str());
    ::symlink(outside.path().c_str(), (root + "/out").c_str());
    ::symlink("sub/b.md", (root + "/link.md").c_str());
    ::symlink("nowhere.md", (root + "/broken.md").c_str());
  }
};

// Each entry as its relative path with a mark: "/" a folder, "@" a link left as a link,
// "~" an entry reached through a link.
std::string shown(const WalkEntry& e) {
  std::string s(e.relative);
  if (e.kind == WalkKind::Folder) s += "/";
  if (e.kind == WalkKind::Link) s += "@";
  else if (e.is_link) s += "~";
  return s;
}

std::vector<std::string> listing(const std::string& root, const WalkOptions& options) {
  std::vector<std::string> out;
  walk(root, options, [&](const WalkEntry& e) {
    out.push_back(shown(e));
    return WalkStep::Continue;
  });
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Walk, EachCallersRulesOverOneFixture) {
  Fixture f;
  struct Case {
    const char* caller;
    WalkOptions options;
    std::vector<std::string> expected;
  } cases[] = {
      {"scan: links followed, loops stopped, hidden and _velto left out",
       {.follow_links = true, .skip_hidden = true, .skip_folders = {"_velto"}},
       {"a.md", "link.md~", "out/o.md", "out/~", "sub/", "sub/b.md"}},
      {"search: hidden names left out, links reported",
       {.skip_hidden = true},
       {"_velto/", "_velto/v.md", "a.md", "broken.md@", "link.md@", "loop@", "out@", "sub/", "sub/b.md"}},
      {"link rewrite: .git and the journal skipped, hidden folders walked",
       {.skip_folders = {".git", ".velto-rename-txn"}},
       {".hidden/", ".hidden/h.md", "_velto/", "_velto/v.md", "a.md", "broken.md@", "link.md@", "loop@", "out@",
        "sub/", "sub/.gitignore", "sub/b.md"}},
      {"ignore gate at depth 0: the root's own entries only",
       {.skip_folders = {".git"}, .max_depth = 0, .order = WalkOrder::FolderByFolder},
       {".hidden/", "_velto/", "a.md", "broken.md@", "link.md@", "loop@", "out@", "sub/"}},
      {"migration and watcher: every folder, .git included",
       {},
       {".git/", ".git/g.md", ".hidden/", ".hidden/h.md", "_velto/", "_velto/v.md", "a.md", "broken.md@", "link.md@",
        "loop@", "out@", "sub/", "sub/.gitignore", "sub/b.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listing(f.root, c.options), c.expected) << c.caller;
}

TEST(Walk, OrderSkipAndStop) {
  Fixture f;
  const WalkOptions nested{.skip_hidden = true, .skip_folders = {"_velto"}};
  WalkOptions by_folder = nested;
  by_folder.order = WalkOrder::FolderByFolder;
  std::vector<std::size_t> depths;
  std::vector<std::string> seen;
  auto record = [&](const WalkEntry& e) {
    depths.push_back(e.depth);
    seen.push_back(std::string(e.relative));
    EXPECT_EQ(e.path, f.root + "/" + std::string(e.relative));
    return WalkStep::Continue;
  };
  walk(f.root, nested, record);
  // Nested: a folder's entries come right after it.
  auto sub = std::find(seen.begin(), seen.end(), "sub");
  ASSERT_NE(sub, seen.end());
  EXPECT_EQ(*(sub + 1), "sub/b.md");
  depths.clear(), seen.clear();
  walk(f.root, by_folder, record);
  // Folder by folder: every entry of the root before any entry below it.
  EXPECT_TRUE(std::is_sorted(depths.begin(), depths.end()));
  EXPECT_EQ(seen.back(), "sub/b.md");

  seen.clear();
  walk(f.root, nested, [&](const WalkEntry& e) {
    seen.push_back(std::string(e.relative));
    return e.relative == "sub" ? WalkStep::Skip : WalkStep::Continue;
  });
  EXPECT_EQ(std::count(seen.begin(), seen.end(), "sub/b.md"), 0);

  int visits = 0;
  EXPECT_FALSE(walk(f.root, nested, [&](const WalkEntry&) { return ++visits, WalkStep::Stop; }));
  EXPECT_EQ(visits, 1);
  EXPECT_TRUE(walk(f.dir / "missing", nested, [](const WalkEntry&) { return WalkStep::Stop; }));
}

}  // namespace
}  // namespace velto::fs
