/*
 * Exercises how the agent drivers locate their command-line programs and report whether they are
 * installed. Each test that uses testing::FakeAgents starts with fake programs in place, then
 * removes some and plants files in the fake home folder to push the search on to its next step. A
 * driver's find function returns a path or throws CommandError, and the tests compare the exact
 * path or the exact message. The last test goes one level up and reads the same searches through
 * the status JSON.
 */
#include "ai_agents/discovery.h"

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "ai_agents/dispatch.h"
#include "ai_agents/drivers/claude_cli.h"
#include "core/error.h"
#include "ai_agents/drivers/gemini_cli.h"
#include "ai_agents/drivers/opencode_cli.h"
#include "testing/agent_fakes.h"

namespace velto::ai_agents {
namespace {
namespace stdfs = std::filesystem;

// The mode is set with chmod after the write, so the umask cannot alter it; 0755 makes a candidate
// that can run and 0644 one that is present but cannot.
void make_file(const std::string& path, mode_t mode) {
  testing::write_file(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), mode);
}

// Success is returned as "found PATH", so a search that should have failed breaks the comparison
// and shows what it found. Exceptions other than CommandError pass through and fail the test.
std::string error_of(const std::function<std::string()>& find) {
  try {
    return "found " + find();
  } catch (const CommandError& e) {
    return e.what();
  }
}

TEST(AgentDiscovery, LookupOutputRules) {
  testing::TempDir dir;
  make_file(dir / "gemini", 0755);
  process::Result ok;
  ok.exit_code = 0;
  // The alias line is not a path and must be passed over; the second line must lose its spaces and
  // its carriage return.
  ok.out = "alias gemini='x'\n  " + (dir / "gemini") + "  \r\n";
  EXPECT_EQ(path_from_successful_output(ok), dir / "gemini");
  process::Result failed = ok;
  failed.exit_code = 1;
  EXPECT_FALSE(path_from_successful_output(failed));
  process::Result empty_first = ok;
  empty_first.out = "\n" + (dir / "gemini") + "\n";
  EXPECT_EQ(path_from_successful_output(empty_first), dir / "gemini");
}

TEST(AgentDiscovery, WhichThenLoginShellThenFolders) {
  testing::FakeAgents fx;
  EXPECT_EQ(gemini_cli::find_binary(), fx.bin_dir() + "/gemini");
  fx.uninstall("gemini");
  // A login shell named by SHELL answers "command -v gemini".
  std::string shell = fx.home() + "/fake-login-shell";
  testing::write_file(shell, "#!/bin/sh\n[ \"$1\" = -lc ] && [ \"$2\" = 'command -v gemini' ] || exit 1\n"
                             "echo \"alias gemini=nope\"\necho '" + fx.home() + "/tools/gemini'\n");
  ::chmod(shell.c_str(), 0755);
  make_file(fx.home() + "/tools/gemini", 0644);  // a shell's answer is not checked for execute bits
  fx.set_env("SHELL", shell);
  EXPECT_EQ(gemini_cli::find_binary(), fx.home() + "/tools/gemini");

  // SHELL naming nothing is skipped; the folders are tried; nvm versions in component order.
  fx.set_env("SHELL", fx.home() + "/missing-shell");
  auto nvm = fx.home() + "/.nvm/versions/node/";
  // All three lack the execute bit. The error names v18.20.4 because folder names compare as text:
  // "v18" comes before "v20", and "v20" before "v9".
  for (auto v : {"v9.11.2", "v18.20.4", "v20.11.1"}) make_file(nvm + v + "/bin/gemini", 0644);
  EXPECT_EQ(error_of(gemini_cli::find_binary),
            "Gemini CLI binary found at " + nvm +
                "v18.20.4/bin/gemini but it is not executable. Fix the file permissions or reinstall the CLI.");
  // v9.11.2 is last in text order, so finding it shows that candidates without the execute bit do
  // not end the search.
  make_file(nvm + "v9.11.2/bin/gemini", 0755);
  EXPECT_EQ(gemini_cli::find_binary(), nvm + "v9.11.2/bin/gemini");
}

TEST(AgentDiscovery, HomeFoldersBeforeLaterCandidates) {
  testing::FakeAgents fx;
  fx.uninstall("claude");
  make_file(fx.home() + "/.local/bin/claude", 0644);
  EXPECT_EQ(error_of(claude_cli::find_claude_binary),
            "Claude CLI binary found at " + fx.home() +
                "/.local/bin/claude but it is not executable. Fix the file permissions or reinstall the CLI.");
  // An executable candidate further on wins over the earlier one that only produced the
  // permissions error.
  make_file(fx.home() + "/.npm-global/bin/claude", 0755);
  EXPECT_EQ(claude_cli::find_claude_binary(), fx.home() + "/.npm-global/bin/claude");

  // opencode does not look in the nvm folders.
  fx.uninstall("opencode");
  make_file(fx.home() + "/.nvm/versions/node/v20.1.0/bin/opencode", 0755);
  EXPECT_EQ(error_of(opencode_cli::find_binary), "OpenCode CLI not found. Install it: https://opencode.ai/docs/");
  EXPECT_EQ(std::string("OpenCode CLI not found. Install it: https://opencode.ai/docs/").size(), 61u);
}

TEST(AgentDiscovery, StatusOfAllFive) {
  testing::FakeAgents fx;
  fx.set_env("FAKE_AGENT_VERSION", "\n 1.2.3 \n");
  auto s = get_ai_agents_status().to_json();
  for (auto name : {"claude_code", "codex", "opencode", "pi", "gemini"})
    EXPECT_EQ(json::dump_compact(s[name]), R"({"installed":true,"version":"1.2.3"})") << name;
  // A version command that fails still counts as installed; only the version becomes null.
  fx.set_env("FAKE_AGENT_VERSION_EXIT", "1");
  EXPECT_EQ(json::dump_compact(claude_cli::check_cli().to_json()), R"({"installed":true,"version":null})");
  for (auto name : {"claude", "codex", "gemini", "opencode", "pi"}) fx.uninstall(name);
  auto none = get_ai_agents_status().to_json();
  for (auto name : {"claude_code", "codex", "opencode", "pi", "gemini"})
    EXPECT_EQ(json::dump_compact(none[name]), R"({"installed":false,"version":null})") << name;
}

}  // namespace
}  // namespace velto::ai_agents
