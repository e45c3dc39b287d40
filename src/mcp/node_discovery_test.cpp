/*
 * Exercises both searches against temporary folders filled with fake node programs and fake login
 * shells, which are small scripts. Version parsing and the trying of candidates are tested alone
 * first, then the order in which candidates are collected, then the shell probe's time limit and
 * quoting. The server folder tests pass their own development folder where they need control over
 * the first candidate. Several tests replace PATH, SHELL or APPDIR, which the searches read from
 * the environment on each call.
 */
#include "mcp/node_discovery.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/text.h"
#include "testing/scoped_env.h"
#include "testing/temp_home.h"

namespace velto::mcp {
namespace {
using testing::ScopedEnv;
using testing::write_fake_node;
using testing::write_script;
using velto::testing::TempDir;
using velto::testing::TempHome;

TEST(NodeDiscovery, ParsesTheMajorVersion) {
  // The accepted edges are repeated v's, one plus sign and the largest 32-bit number. One more
  // than that number, a sign without digits, a minus sign and a suffix before the first dot all
  // give nothing.
  struct Case {
    const char* out;
    std::optional<unsigned> major;
  } cases[] = {
      {"v18.0.0", 18}, {"18", 18}, {"v20", 20}, {"vv20.1.0", 20}, {"v17.9.1", 17}, {"+22.1", 22},
      {"", std::nullopt}, {"v18-nightly.0", std::nullopt}, {"+", std::nullopt}, {"-18.0", std::nullopt},
      {"4294967295.0", 4294967295u}, {"4294967296.0", std::nullopt}, {"abc", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_node_major(c.out), c.major) << c.out;
}

TEST(NodeDiscovery, TriesCandidatesInOrderAndKeepsTheLastFailure) {
  TempDir dir;
  auto old = dir / "old/node", newer = dir / "new/node", broken = dir / "broken/node",
       garbled = dir / "garbled/node", failing = dir / "failing/node";
  write_fake_node(old, "v16.20.0");
  write_fake_node(newer, "v22.3.0");
  write_fake_node(garbled, "v18-nightly.0");
  write_script(failing, "exit 2\n");
  write_script(broken, "");
  ::chmod(broken.c_str(), 0644);  // cannot be started

  // The first candidate cannot be started and the second is too old, so success here shows that
  // the search goes on after both kinds of failure.
  auto found = try_node_candidates({dir / "missing/node", old, newer});
  ASSERT_TRUE(found.ok()) << found.error;
  EXPECT_EQ(*found.path, newer);

  // The last entry decides the message: {broken, old} reports the old version and not the failed
  // start, while a list ending in the missing program reports the failed start and not the old
  // version.
  struct Case {
    std::vector<std::string> list;
    std::string error;
  } cases[] = {
      {{broken, old}, "Node.js 18+ is required for Velto MCP tools; found v16.20.0"},
      {{old, dir / "missing/node"},
       "Failed to run " + dir / "missing/node" + " --version: No such file or directory (os error 2)"},
      {{garbled}, "Cannot parse Node.js version from 'v18-nightly.0'"},
      {{failing}, failing + " --version failed; install Node.js 18+ and make it available on PATH"},
      {{}, "node not found in PATH or common install locations"},
  };
  for (const auto& c : cases) {
    auto r = try_node_candidates(c.list);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.error, c.error);
  }
}

TEST(NodeDiscovery, CandidatesComeFromWhichThenLoginShellsThenFixedFolders) {
  TempHome home;
  TempDir bin;
  write_fake_node(bin / "node", "v20.0.0");
  auto shell_node = home / "shellbin/node";
  write_fake_node(shell_node, "v20.0.0");
  // A login shell whose profile greets before answering.
  auto shell = bin / "fake-login-shell";
  // The script exits with 9 unless its first argument is -lc. It then prints a greeting, a path
  // that does not exist and the real path with spaces around it, so only the last line passes
  // after trimming.
  write_script(shell, "[ \"$1\" = -lc ] || exit 9\necho 'Welcome back!'\necho '/no/such/node'\necho '  " +
                          shell_node + "  '\n");
  write_fake_node(home / ".volta/bin/node", "v20.0.0");
  // node_candidates lists these programs without running them, so the version they would print
  // need not agree with their folder names.
  for (const char* v : {"v9.11.2", "v18.20.4", "v22.3.0"})
    write_fake_node(home / (std::string(".nvm/versions/node/") + v + "/bin/node"), "v20.0.0");
  ScopedEnv path("PATH", bin.path() + ":/usr/bin:/bin");
  ScopedEnv sh("SHELL", shell);

  auto list = node_candidates();
  auto index = [&](const std::string& p) {
    auto it = std::find(list.begin(), list.end(), p);
    return it == list.end() ? -1 : static_cast<int>(it - list.begin());
  };
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0], bin / "node");  // "which" first
  EXPECT_EQ(index(shell_node), 1);   // then $SHELL, greeting and missing paths skipped
  auto volta = index(home / ".volta/bin/node");
  auto v9 = index(home / ".nvm/versions/node/v9.11.2/bin/node");
  auto v22 = index(home / ".nvm/versions/node/v22.3.0/bin/node");
  auto v18 = index(home / ".nvm/versions/node/v18.20.4/bin/node");
  // Other login shells present on the machine may add entries in between, so only a lower bound is
  // certain here.
  EXPECT_GT(volta, 1);
  // Descending byte order of the folder names, not version order.
  EXPECT_EQ(v9, volta + 1);
  // Compared byte by byte, '9' is greater than '2' and '2' greater than '1', so v9.11.2 comes
  // first, then v22.3.0, then v18.20.4.
  EXPECT_EQ(v22, volta + 2);
  EXPECT_EQ(v18, volta + 3);
  // The version folders are the last source, so nothing may follow the final one of them.
  EXPECT_EQ(static_cast<int>(list.size()), v18 + 1);
}

TEST(NodeDiscovery, EmptyShellVariableAsksOnlyTheFixedShells) {
  TempDir bin;
  ScopedEnv path("PATH", bin.path());  // no "which" either
  ScopedEnv sh("SHELL", "");
  TempHome home;
  // Nothing from a shell that is not there; /bin/bash (when present) is still asked.
  for (const auto& c : node_candidates()) EXPECT_FALSE(text::starts_with(c, bin.path())) << c;
}

TEST(NodeDiscovery, HungLoginShellIsStoppedByItsTimeLimit) {
  TempDir dir;
  auto shell = dir / "slow-shell";
  write_script(shell, "sleep 30\n");
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(command_path_from_shell(shell, "node", std::chrono::milliseconds(300)), std::nullopt);
  // The script sleeps for 30 seconds, so an answer within 10 can only come from the 300 ms limit;
  // the wide margin allows for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST(NodeDiscovery, ShellProbeQuotesOddCommandNames) {
  TempDir dir;
  auto shell = dir / "echo-shell";
  // This shell only records its second argument, the command line that follows -lc, so the quoting
  // can be compared as text and the odd command is not run. Each call overwrites the file, so the
  // second check sees only the second command.
  write_script(shell, "printf '%s\\n' \"$2\" > '" + dir / "seen" + "'\n");
  command_path_from_shell(shell, "node; rm -rf x");
  EXPECT_EQ(velto::testing::read_file(dir / "seen"), "command -v 'node; rm -rf x'\n");
  command_path_from_shell(shell, "node");
  EXPECT_EQ(velto::testing::read_file(dir / "seen"), "command -v node\n");
}

TEST(McpServerDir, SearchesTheDevelopmentFolderFirstAndListsEveryCandidate) {
  TempDir dir;
  // The expected paths are derived from the same link the search reads, so the test does not
  // depend on where its binary was built.
  auto exe = std::filesystem::read_symlink("/proc/self/exe");
  auto p = exe.parent_path(), q = p.parent_path();
  for (bool with_appdir : {false, true}) {
    // An APPDIR that is set but empty still adds an entry, the relative usr/lib/velto/mcp-server;
    // an unset one adds none.
    ScopedEnv appdir("APPDIR", with_appdir ? std::optional<std::string>("") : std::nullopt);
    // The ".." must come back unchanged in the message, because only a folder that was found is
    // made canonical.
    auto r = mcp_server_dir_from(dir / "dev/../mcp-server");
    ASSERT_FALSE(r.ok());
    std::string expected = "mcp-server not found. Searched these paths: " + dir / "dev/../mcp-server" + ", " +
                           (p / "mcp-server").string() + ", " + (q / "Resources/mcp-server").string() + ", " +
                           (q / "Velto/mcp-server").string() + ", " + (q / "Velto/resources/mcp-server").string() +
                           ", " + (q / "lib/velto/mcp-server").string() + ", " +
                           (with_appdir ? "usr/lib/velto/mcp-server, " : "") +
                           "/usr/local/Velto/mcp-server, /usr/local/Velto/resources/mcp-server, "
                           "/usr/local/lib/velto/mcp-server, /usr/Velto/mcp-server, /usr/Velto/resources/mcp-server, "
                           "/usr/lib/velto/mcp-server";
    EXPECT_EQ(r.error, expected);
  }
}

TEST(McpServerDir, AcceptsOnlyAFolderWithBothScriptsAndResolvesLinks) {
  TempDir dir;
  // "half" lacks ws-bridge.js. "dirindex" has both names, but its index.js is a folder and so
  // fails the regular file check.
  velto::testing::write_file(dir / "half/index.js", "");
  std::filesystem::create_directories(dir / "dirindex/index.js");
  velto::testing::write_file(dir / "dirindex/ws-bridge.js", "");
  // The search goes on after refusing the first folder, so these two checks also need the
  // remaining candidates to hold no scripts.
  EXPECT_FALSE(mcp_server_dir_from(dir / "half").ok());
  EXPECT_FALSE(mcp_server_dir_from(dir / "dirindex").ok());

  velto::testing::write_file(dir / "real/index.js", "");
  velto::testing::write_file(dir / "real/ws-bridge.js", "");
  std::filesystem::create_symlink(dir / "real", dir / "link");
  // Both the link and the trailing "/./" must vanish from the answer, which names the real folder.
  auto r = mcp_server_dir_from(dir / "link/./");
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.path, std::filesystem::canonical(dir / "real").string());
}

TEST(McpServerDir, TheSourceTreeFolderIsFound) {
  // Needs the source tree, with both scripts in its mcp-server folder, to be present where
  // VELTO_SOURCE_DIR points.
  auto r = mcp_server_dir();
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_EQ(*r.path, std::filesystem::canonical(std::string(VELTO_SOURCE_DIR) + "/mcp-server").string());
}

TEST(McpServerDir, PackageFoldersUnderAPrefix) {
  EXPECT_EQ(linux_package_mcp_server_dirs("/opt/x"),
            (std::vector<std::string>{"/opt/x/Velto/mcp-server", "/opt/x/Velto/resources/mcp-server",
                                      "/opt/x/lib/velto/mcp-server"}));
}

}  // namespace
}  // namespace velto::mcp
