/*
 * Runs the registration functions against a throwaway home folder and checks the exact bytes, JSON
 * and messages they leave behind. Most tests seed some of the five configuration files, call
 * register, status, snippet or remove, and read the files back; expected entries are built with
 * the same node and server lookups that registration uses. The files are the only state the calls
 * share, so the order of calls inside a test matters. The last test drives the command-line
 * program in separate processes instead, with its own home folder.
 */
#include "mcp/registration.h"

#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "core/error.h"
#include "core/json.h"
#include "core/process.h"
#include "mcp/node_discovery.h"
#include "testing/temp_home.h"

namespace velto::mcp {
namespace {
using json::Json;
using velto::testing::read_file;
using velto::testing::TempHome;
using velto::testing::write_file;
namespace stdfs = std::filesystem;

// Relative to the home folder. The first one is also the first to be reported when every write
// fails, which the error-text test relies on.
const char* kFiles[] = {".claude.json", ".claude/mcp.json", ".gemini/settings.json", ".cursor/mcp.json",
                        ".config/mcp/mcp.json"};

// Members are initialised in declaration order, so `home` must stay above `vault`, whose path is
// built from it.
struct Fixture : ::testing::Test {
  TempHome home;
  std::string vault = home / "vault";
  void SetUp() override { stdfs::create_directories(vault); }
  Json doc(const char* rel) { return json::parse(read_file(home / rel)); }
  // Needs a server folder that can be found where the tests run; the status test also needs
  // index.js to exist in it.
  std::string index_js() { return *mcp_server_dir().path + "/index.js"; }
};

using Registration = Fixture;

TEST_F(Registration, WritesTheEntryIntoAllFiveFilesKeepingForeignMembers) {
  EXPECT_EQ(mcp_config_paths().size(), 5u);
  // The members are deliberately out of order and mix an integer, a fraction and a negative
  // number, so lost or altered foreign values would show. Only this file exists beforehand; the
  // other four must be created.
  write_file(home / ".claude.json",
             R"({"zeta": 1, "mcpServers": {"other": {"command": "x"}}, "Alpha": [1, 2.5, -3], "beta": {"b": 1, "a": 2}})");
  ::chmod((home / ".claude.json").c_str(), 0600);

  EXPECT_EQ(register_mcp(vault), "registered");
  auto entry = build_mcp_entry(*find_node().path, index_js(), vault);
  for (const char* rel : kFiles) EXPECT_EQ(doc(rel)["mcpServers"]["velto"], entry) << rel;

  // Members re-sorted in byte order (upper case first), all carried over; mode kept.
  auto claude = read_file(home / ".claude.json");
  // The quotes in each search string make it match the whole key. "Alpha" was seeded third but
  // must come first, since 'A' (0x41) sorts before 'b' (0x62).
  EXPECT_LT(claude.find("\"Alpha\""), claude.find("\"beta\""));
  EXPECT_LT(claude.find("\"beta\""), claude.find("\"mcpServers\""));
  EXPECT_LT(claude.find("\"mcpServers\""), claude.find("\"zeta\""));
  EXPECT_EQ(doc(".claude.json")["mcpServers"]["other"], Json({{"command", "x"}}));
  EXPECT_EQ(doc(".claude.json")["Alpha"], json::parse("[1, 2.5, -3]"));
  struct stat st{};
  ::stat((home / ".claude.json").c_str(), &st);
  // The mask drops the file-type bits: 0100600 & 0777 gives 0600.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(claude.back(), '\n');

  EXPECT_EQ(check_mcp_status(vault), McpStatus::Installed);
  // An entry for another vault is replaced as well.
  stdfs::create_directories(home / "other");
  // The answer changes from "registered" to "updated" because the first call left entries behind.
  // There is one entry per file, not one per vault, so the first vault stops being installed.
  EXPECT_EQ(register_mcp(home / "other"), "updated");
  EXPECT_EQ(check_mcp_status(vault), McpStatus::NotInstalled);
}

TEST_F(Registration, BrokenFilesAreLeftAloneWhileTheOthersAreWritten) {
  // Three shapes that cannot take an entry: empty text, a root that is not an object, and a null
  // `mcpServers`. Each must survive byte for byte, and the call still succeeds because the two
  // .claude files can be written.
  write_file(home / ".cursor/mcp.json", "");
  write_file(home / ".gemini/settings.json", "[1]");
  write_file(home / ".config/mcp/mcp.json", R"({"mcpServers": null})");
  EXPECT_EQ(register_mcp(vault), "registered");
  EXPECT_EQ(read_file(home / ".cursor/mcp.json"), "");
  EXPECT_EQ(read_file(home / ".gemini/settings.json"), "[1]");
  EXPECT_EQ(read_file(home / ".config/mcp/mcp.json"), R"({"mcpServers": null})");
  EXPECT_TRUE(doc(".claude.json")["mcpServers"].contains("velto"));
}

TEST_F(Registration, FailsWithEachReasonWhenNoFileCouldBeWritten) {
  stdfs::create_directories(home / ".claude.json");  // a folder: cannot be read
  // A plain file where a folder is needed makes creating the folder fail, which blocks the
  // remaining four configurations.
  for (const char* blocker : {".claude", ".gemini", ".cursor", ".config"}) write_file(home / blocker, "x");
  try {
    register_mcp(vault);
    FAIL() << "register succeeded";
  } catch (const CommandError& e) {
    std::string m = e.what();
    // `rfind` with position 0 can match only at the start, so this is a prefix test; the system's
    // own reason after it is left open.
    EXPECT_EQ(m.rfind("Failed to register MCP tools: Failed to update " + home / ".claude.json" + ": Cannot read ", 0), 0u) << m;
    EXPECT_NE(m.find("; Failed to update " + home / ".claude/mcp.json" + ": Cannot create dir " + home / ".claude" + ": "),
              std::string::npos) << m;
    // The last file is named too, so a failure does not end the loop over the files.
    EXPECT_NE(m.find(home / ".config/mcp/mcp.json"), std::string::npos) << m;
  }
}

TEST_F(Registration, RefusesAnEmptyOrRelativeVaultPath) {
  struct Case {
    std::string path, error;
  } cases[] = {
      {"", "Cannot register MCP tools: the vault path is empty"},
      {"  ", "Cannot register MCP tools: the vault path is empty"},
      {"notes/v", "Cannot register MCP tools: the vault path notes/v is not absolute"},
      {"~/v", "Cannot register MCP tools: the vault path ~/v is not absolute"},
  };
  // Blanks alone count as empty, and "~/v" is refused because the tilde is not expanded at this
  // level; the command-line test passes the same form successfully.
  for (const auto& c : cases) {
    try {
      register_mcp(c.path);
      ADD_FAILURE() << c.path;
    } catch (const CommandError& e) {
      EXPECT_EQ(e.what(), c.error);
    }
  }
  // The path is checked before any file is touched.
  EXPECT_FALSE(stdfs::exists(home / ".claude.json"));
  EXPECT_THROW(mcp_config_snippet("rel"), CommandError);
}

TEST_F(Registration, SnippetIsThePrettyDocumentWithTheEntry) {
  auto node = *find_node().path;
  EXPECT_EQ(mcp_config_snippet(vault),
            "{\n"
            "  \"mcpServers\": {\n"
            "    \"velto\": {\n"
            "      \"args\": [\n"
            "        \"" + index_js() + "\"\n"
            "      ],\n"
            "      \"command\": \"" + node + "\",\n"
            "      \"env\": {\n"
            "        \"VAULT_PATH\": \"" + vault + "\",\n"
            "        \"WS_UI_PORT\": \"9711\"\n"
            "      },\n"
            "      \"type\": \"stdio\"\n"
            "    }\n"
            "  }\n"
            "}");
  EXPECT_FALSE(stdfs::exists(home / ".claude.json"));
}

TEST_F(Registration, StatusNeedsAWorkingEntryForTheSameFolder) {
  // Only this one file is written, so each status answer depends on a single entry.
  auto write_entry = [&](Json entry) {
    write_file(home / ".claude.json", json::dump_pretty(Json{{"mcpServers", {{"velto", entry}}}}));
  };
  auto good = build_mcp_entry("/usr/bin/node", index_js(), vault);
  struct Case {
    const char* what;
    std::function<void(Json&)> change;
    std::string asked;
    McpStatus expected;
  } cases[] = {
      {"as written", [](Json&) {}, vault, McpStatus::Installed},
      {"trailing slash", [&](Json& e) { e["env"]["VAULT_PATH"] = vault + "/"; }, vault, McpStatus::Installed},
      {"through a link", [](Json&) {}, home / "link", McpStatus::Installed},
      {"type sse", [](Json& e) { e["type"] = "sse"; }, vault, McpStatus::NotInstalled},
      {"index.js gone", [&](Json& e) { e["args"][0] = home / "gone/index.js"; }, vault, McpStatus::NotInstalled},
      {"no args", [](Json& e) { e["args"] = Json::array(); }, vault, McpStatus::NotInstalled},
      {"numeric port", [](Json& e) { e["env"]["WS_UI_PORT"] = 9711; }, vault, McpStatus::NotInstalled},
      {"tilde path", [](Json& e) { e["env"]["VAULT_PATH"] = "~/vault"; }, vault, McpStatus::NotInstalled},
      {"missing vault", [](Json&) {}, home / "nope", McpStatus::NotInstalled},
      {"other vault", [&](Json& e) { e["env"]["VAULT_PATH"] = home.path(); }, vault, McpStatus::NotInstalled},
  };
  // Must exist before the loop, as one case asks for the vault through this link.
  stdfs::create_directory_symlink(vault, home / "link");
  for (const auto& c : cases) {
    // A fresh copy per case keeps one change from leaking into the next.
    Json e = good;
    c.change(e);
    write_entry(e);
    EXPECT_EQ(check_mcp_status(c.asked), c.expected) << c.what;
  }
  write_file(home / ".claude.json", "{oops");
  EXPECT_EQ(check_mcp_status(vault), McpStatus::NotInstalled);
}

TEST_F(Registration, RemoveTakesTheEntryAwayWhateverVaultItNames) {
  write_file(home / ".claude.json",
             R"({"mcpServers": {"velto": {"env": {"VAULT_PATH": "/elsewhere"}}}, "keep": true})");
  write_file(home / ".cursor/mcp.json", R"({"mcpServers": {"velto": {}, "other": {"command": "y"}}})");
  // The irregular spacing would not survive a parse and rewrite, so equal text proves the file was
  // left alone.
  const std::string untouched = "{\"zeta\": 1,   \"mcpServers\": {\"other\": {}}}";
  write_file(home / ".gemini/settings.json", untouched);
  write_file(home / ".claude/mcp.json", R"({"mcpServers": {"velto": {}}})");

  EXPECT_EQ(remove_mcp(), "removed");
  // `mcpServers` goes as well once "velto" was its only member; with another server beside it, as
  // in the .cursor file, it stays.
  EXPECT_EQ(doc(".claude.json"), Json({{"keep", true}}));
  EXPECT_EQ(doc(".cursor/mcp.json"), json::parse(R"({"mcpServers": {"other": {"command": "y"}}})"));
  EXPECT_EQ(read_file(home / ".gemini/settings.json"), untouched);  // not rewritten
  EXPECT_EQ(read_file(home / ".claude/mcp.json"), "{}");
  EXPECT_EQ(remove_mcp(), "already_absent");
}

TEST_F(Registration, RemoveWithNothingToRemoveOrBrokenFilesIsAlreadyAbsent) {
  EXPECT_EQ(remove_mcp(), "already_absent");
  write_file(home / ".claude.json", "");
  // An array where an object is expected counts as holding no entry, rather than as an error.
  write_file(home / ".cursor/mcp.json", R"({"mcpServers": []})");
  EXPECT_EQ(remove_mcp(), "already_absent");
  EXPECT_EQ(read_file(home / ".cursor/mcp.json"), R"({"mcpServers": []})");
}

TEST_F(Registration, ALinkedConfigurationStaysALink) {
  write_file(home / "dotfiles/claude.json", R"({"theme": "dark"})");
  // Renaming a new file onto the link would replace the link itself, so the rewrite has to land on
  // its target.
  stdfs::create_symlink(home / "dotfiles/claude.json", home / ".claude.json");
  EXPECT_EQ(register_mcp(vault), "registered");
  EXPECT_TRUE(stdfs::is_symlink(home / ".claude.json"));
  EXPECT_EQ(json::parse(read_file(home / "dotfiles/claude.json"))["theme"], "dark");
  EXPECT_TRUE(doc(".claude.json")["mcpServers"].contains("velto"));
}

TEST_F(Registration, ConcurrentRegisterAndRemoveLeaveWholeFiles) {
  std::vector<std::thread> threads;
  // Even numbers register and odd ones remove, three threads each. An exception escaping a thread
  // would end the whole test program.
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&, i] { i % 2 ? (void)remove_mcp() : (void)register_mcp(vault); });
  for (auto& t : threads) t.join();
  // Which call finishes last is not fixed, so the entry may be present or not; only parseable
  // content is required.
  for (const char* rel : kFiles) EXPECT_NO_THROW(doc(rel)) << rel;
}

}  // namespace
}  // namespace velto::mcp

namespace velto::mcp {
namespace {

// The command line as a user would run it: a fresh HOME, a vault given with "~".
TEST(RegistrationCli, RegistersAndReportsInstalledThroughVeltoCli) {
  // This process keeps its own HOME; the override applies to the child alone.
  velto::testing::TempDir home;
  std::filesystem::create_directories(home / "v");
  // Each call is a new process, so the steps can pass state to each other only through the files.
  auto cli = [&](const char* cmd, const char* args) {
    return process::run({.program = VELTO_CLI, .args = {cmd, args}, .env_overrides = {{"HOME", home.path()}}});
  };
  auto r = cli("register_mcp_tools", R"({"vaultPath":"~/v"})");
  EXPECT_TRUE(r.success()) << r.err;
  // The program prints its result as JSON, hence the quotes, followed by a newline.
  EXPECT_EQ(r.out, "\"registered\"\n");
  for (const char* rel : kFiles) EXPECT_TRUE(std::filesystem::exists(home / rel)) << rel;
  EXPECT_EQ(cli("check_mcp_status", R"({"vaultPath":"~/v"})").out, "\"installed\"\n");
  EXPECT_EQ(cli("remove_mcp_tools", "{}").out, "\"removed\"\n");
  EXPECT_EQ(cli("check_mcp_status", R"({"vaultPath":"~/v"})").out, "\"not_installed\"\n");
}

}  // namespace
}  // namespace velto::mcp
