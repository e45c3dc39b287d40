/*
 * Builds a throwaway home whose PATH starts with a folder of links to one fake program, so code
 * that starts an agent by name runs the fake instead. The constructor tells the fake where to
 * record through FAKE_AGENT_RECORD; after a run the readers parse the argv and env files of that
 * folder. Environment changes pass through set_env, whose saved values the destructor puts back.
 */
#include "testing/agent_fakes.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

#include "ai_agents/events.h"
#include "core/json.h"
#include "settings/settings.h"

namespace velto::testing {
namespace stdfs = std::filesystem;

namespace {
// Entries end with a NUL rather than being separated by one: an "a" followed by two NULs gives "a"
// and an empty entry, so empty arguments survive, while a tail with no NUL after it is dropped.
std::vector<std::string> split_nul(const std::string& bytes) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : bytes) {
    if (c == '\0') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  return out;
}
}  // namespace

FakeAgents::FakeAgents(const std::string& vault_name) {
  vault_ = home_ / vault_name;
  bin_ = home_ / "fake-bin";
  mcp_dir_ = home_ / "mcp-server";
  record_ = home_ / "record";
  stdfs::create_directories(vault_);
  stdfs::create_directories(bin_);
  write_file(mcp_dir_ + "/index.js", "// mcp\n");
  write_file(mcp_dir_ + "/ws-bridge.js", "// bridge\n");
  for (const char* name : {"claude", "codex", "gemini", "opencode", "pi"})
    stdfs::create_symlink(fake_program(), bin_ + "/" + name);
  set_active_vault(vault_);
  const char* path = std::getenv("PATH");
  set_env("PATH", bin_ + ":" + (path ? path : "/usr/bin:/bin"));
  set_env("SHELL", std::nullopt);
  set_env("FAKE_AGENT_RECORD", record_);
  // Unset through set_env, so values from the developer's own shell can't steer the fake during a
  // test yet come back afterwards.
  for (const char* v : {"FAKE_AGENT_VERSION", "FAKE_AGENT_VERSION_EXIT", "FAKE_AGENT_FIXTURE", "FAKE_AGENT_STDERR",
                        "FAKE_AGENT_STDERR_BYTES", "FAKE_AGENT_LAST_MESSAGE", "FAKE_AGENT_SLEEP", "FAKE_AGENT_SIGNAL",
                        "FAKE_AGENT_EXIT", "FAKE_AGENT_VERSION_RECORD", "FAKE_AGENT_STDIN", "NVM_BIN", "npm_config_prefix",
                        "NPM_CONFIG_PREFIX", "PNPM_HOME", "CLAUDECODE"})
    set_env(v, std::nullopt);
  saved_locator_ = ai_agents::mcp_locator();
  // The lambda captures a copy of the path, not this, so the locator holds no reference into the
  // fixture.
  auto dir = mcp_dir_;
  ai_agents::mcp_locator() = {[dir] { return dir; }, [] { return std::string(kNodePath); }};
}

FakeAgents::~FakeAgents() {
  ai_agents::mcp_locator() = saved_locator_;
  for (auto& [k, v] : saved_env_) {
    // An absent variable must be unset, since an empty value is a different state.
    if (v)
      ::setenv(k.c_str(), v->c_str(), 1);
    else
      ::unsetenv(k.c_str());
  }
}

void FakeAgents::set_env(const std::string& name, const std::optional<std::string>& value) {
  // Only the first change of a name is saved; saving again on a second call would make the
  // destructor restore the fixture's own value.
  if (!saved_env_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_env_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  if (value)
    ::setenv(name.c_str(), value->c_str(), 1);
  else
    ::unsetenv(name.c_str());
}

std::string FakeAgents::fixture(const std::string& name) {
  return std::string(VELTO_SOURCE_DIR) + "/tests/fakes/agents/fixtures/" + name;
}

std::string FakeAgents::fake_program() { return std::string(VELTO_SOURCE_DIR) + "/tests/fakes/agents/fake-agent"; }

void FakeAgents::uninstall(const std::string& name) {
  std::error_code ec;
  // Removes the link, not the shared program behind it; the error code keeps a missing link from
  // throwing.
  stdfs::remove(bin_ + "/" + name, ec);
}

void FakeAgents::set_active_vault(const std::optional<std::string>& active) {
  json::Json list = {{"vaults", json::Json::array()}, {"active_vault", json::opt(active)}};
  write_file(settings::preferred_app_config_path("vaults.json"), list.dump());
}

std::vector<std::string> FakeAgents::argv() const {
  auto all = split_nul(read_file(record_ + "/argv"));
  if (!all.empty()) all.erase(all.begin());
  return all;
}

std::string FakeAgents::argv0() const {
  auto all = split_nul(read_file(record_ + "/argv"));
  return all.empty() ? "" : all.front();
}

std::map<std::string, std::string> FakeAgents::env() const {
  std::map<std::string, std::string> out;
  for (auto& kv : split_nul(read_file(record_ + "/env"))) {
    auto eq = kv.find('=');
    // Splits at the first '=', so A=b=c gives A the value b=c.
    if (eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  return out;
}

std::string FakeAgents::recorded(const std::string& file) const {
  auto s = read_file(record_ + "/" + file);
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string EventLog::kinds() const {
  std::string out;
  for (auto& e : events) {
    if (!out.empty()) out += ',';
    out += ai_agents::kind_name(e.kind);
  }
  return out;
}

std::vector<std::string> temp_entries_with_prefix(const std::string& prefix) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto& e : stdfs::directory_iterator(stdfs::temp_directory_path(), ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path().string());
  return out;
}

}  // namespace velto::testing
