/*
 * Checks how a requested vault path is matched against the active vault in the saved list, how
 * note paths are resolved inside that vault for reads and writes, and which view filenames are
 * accepted. The path tests build real files and symbolic links in a temporary home, because the
 * outcomes depend on where links lead. The active vault is saved before a boundary is built, since
 * from_request is given only the requested path. Refusals are compared by their message through
 * error_of, where an empty string means nothing was refused.
 */
#include "vault/edit/boundary.h"

#include <functional>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"
#include "testing/errors.h"
#include "vault/lifecycle/vault_list.h"

namespace velto::vault {
namespace {
using testing::error_of;
namespace vl = velto::vault::vault_list;
using testing::TempHome;

// Starts from an empty list on each call, so nothing set by an earlier call is carried over;
// nullopt leaves no vault selected.
void set_active(const std::optional<std::string>& active) {
  vl::VaultList list;
  list.active_vault = active;
  vl::save_vault_list(list);
}

TEST(VaultBoundary, ChoosesTheVaultOrRefuses) {
  TempHome home;
  testing::write_file(home / "V/a.md", "");
  testing::write_file(home / "Other/b.md", "");
  ::symlink((home / "V").c_str(), (home / "link").c_str());
  set_active(std::nullopt);
  EXPECT_EQ(error_of([] { VaultBoundary::from_request(std::nullopt); }), "No active vault selected");
  EXPECT_EQ(error_of([] { VaultBoundary::from_request("   "); }), "No active vault selected");
  // With no active vault a request names its folder, but never "/" or the home folder.
  EXPECT_EQ(VaultBoundary::from_request("~/Other").root, home / "Other");
  EXPECT_EQ(error_of([] { VaultBoundary::from_request("/"); }), "No active vault selected");
  EXPECT_EQ(error_of([] { VaultBoundary::from_request("~"); }), "No active vault selected");

  // The active vault is stored with "~" while the expected root is the full path, so the tilde
  // must be expanded before the two are compared.
  set_active("~/V");
  EXPECT_EQ(VaultBoundary::from_request(std::nullopt).root, home / "V");
  // The root keeps the spelling of the request, trailing slash included. Equality is judged on the
  // canonical form, which is why the link on the next line is accepted too.
  EXPECT_EQ(VaultBoundary::from_request(home / "V/").root, home / "V/");
  EXPECT_EQ(VaultBoundary::from_request(home / "link").canonical_root, VaultBoundary::from_request(std::nullopt).canonical_root);
  // Other exists but is a different folder, so it is a mismatch. Missing resolves to nothing, so
  // it is reported as unavailable instead.
  EXPECT_EQ(error_of([] { VaultBoundary::from_request("~/Other"); }), "Vault path must match the active vault");
  EXPECT_EQ(error_of([] { VaultBoundary::from_request("~/Missing"); }), "Active vault is not available");

  // When the active vault itself is gone, even a request for an existing folder is unavailable,
  // not a mismatch.
  set_active("~/Gone");
  EXPECT_EQ(error_of([] { VaultBoundary::from_request("~/V"); }), "Active vault is not available");
}

TEST(VaultBoundary, PathsMustResolveInsideTheVault) {
  TempHome home;
  testing::write_file(home / "V/notes/a.md", "");
  testing::write_file(home / "outside/x.md", "");
  // Lands in home/other, beside V, so that the "../other/a.md" case reaches a file that exists.
  testing::write_file(home / "V/../other/a.md", "");
  ::symlink((home / "outside").c_str(), (home / "V/out").c_str());
  ::symlink((home / "outside/none.md").c_str(), (home / "V/dangling.md").c_str());
  ::symlink("notes", (home / "V/inner").c_str());
  set_active(home / "V");
  auto b = VaultBoundary::from_request(std::nullopt);
  // A read needs an existing target: "../nothing.md" is reported as absent, while "../other/a.md"
  // exists and is reported as outside. A write may name folders not made yet, so "new/sub/a.md"
  // passes, but "new/../../x.md" climbs out and is refused. "inner/a.md" leads to notes/a.md, yet
  // the text returned keeps "inner".
  struct Case {
    const char* path;
    bool write;
    std::string expect;  // resolved text, or the error
  } cases[] = {
      {"notes/a.md", false, home / "V/notes/a.md"},
      {"inner/a.md", false, home / "V/inner/a.md"},
      {"", false, home / "V/"},
      {"../other/a.md", false, "Path must stay inside the active vault"},
      {"../nothing.md", false, "File does not exist"},
      {"out/x.md", false, "Path must stay inside the active vault"},
      {"out/x.md", true, "Path must stay inside the active vault"},
      {"out/new.md", true, "Path must stay inside the active vault"},
      {"dangling.md", true, "Path must stay inside the active vault"},
      {"new/sub/a.md", true, home / "V/new/sub/a.md"},
      {"new/../../x.md", true, "Path must stay inside the active vault"},
      {"~/outside/x.md", false, "Path must stay inside the active vault"},
  };
  for (const auto& c : cases) {
    std::string got;
    try {
      got = b.validate_path(c.path, c.write);
    } catch (const CommandError& e) {
      got = e.what();
    }
    EXPECT_EQ(got, c.expect) << c.path << (c.write ? " (write)" : " (read)");
  }
  // The absent file stands before the outside one, and its message is the one expected: the first
  // failure in list order is reported.
  EXPECT_EQ(error_of([&] { b.validate_existing_paths({"notes/a.md", "missing.md", "../other/a.md"}); }),
            "File does not exist");
}

// The check behind folders the relay makes: a folder not made yet passes when its
// nearest existing ancestor is inside; links decide by where they point.
TEST(VaultBoundary, EscapeCheckWithoutAnActiveVault) {
  TempHome home;
  testing::write_file(home / "V/notes/a.md", "");
  testing::write_file(home / "outside/x.md", "");
  ::symlink((home / "outside").c_str(), (home / "V/out").c_str());
  ::symlink((home / "outside/none").c_str(), (home / "V/dangling").c_str());
  const std::string escapes = "target path escapes the vault";
  // A nullopt means the target is inside. "V/out/new/sub" starts with the vault's own text, but
  // its nearest existing ancestor is the link to the outside folder, so it counts as an escape.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {home / "V", std::nullopt},
      {home / "V/notes/a.md", std::nullopt},
      {home / "V/Inbox", std::nullopt},
      {home / "V/Attachments/msn_1", std::nullopt},
      {home / "V/out", escapes},
      {home / "V/out/new/sub", escapes},
      {home / "V/dangling", escapes},
      {home / "V/new/../../outside", escapes},
      {home / "outside", escapes},
  };
  for (const auto& [target, want] : cases) EXPECT_EQ(path_escapes_vault(home / "V", target), want) << target;
  // A vault that does not resolve is not an escape: the system says why.
  EXPECT_EQ(path_escapes_vault(home / "Missing", home / "Missing/Inbox"), "No such file or directory (os error 2)");
}

TEST(VaultBoundary, ViewFileNames) {
  for (const char* ok : {"a.yml", "My view.yml"}) EXPECT_EQ(error_of([&] { validate_view_filename(ok); }), "") << ok;
  // "yml" has no dot, so it does not carry the suffix.
  for (const char* bad : {"a.yaml", "yml"})
    EXPECT_EQ(error_of([&] { validate_view_filename(bad); }), "Filename must end with .yml") << bad;
  // These do end in ".yml" and fail on the rest: a folder part, nothing before the suffix, a
  // device name reserved on Windows, or a character Windows does not allow.
  for (const char* bad : {"sub/a.yml", "./a.yml", ".yml", "CON.yml", "a?.yml"})
    EXPECT_EQ(error_of([&] { validate_view_filename(bad); }), "Invalid view filename") << bad;
}

}  // namespace
}  // namespace velto::vault
