// The developer harness end to end: the real binary, a temporary HOME.
#include <gtest/gtest.h>

#include "core/json.h"
#include "core/process.h"
#include "testing/temp_home.h"

namespace velto {
namespace {

process::Result cli(const testing::TempHome& home, std::vector<std::string> args) {
  process::Spec spec{.program = VELTO_CLI, .args = std::move(args)};
  spec.env_overrides["HOME"] = home.path();
  // The settings file is looked for under HOME/.config below, so no XDG directory from the
  // surrounding environment may steer it elsewhere.
  spec.env_overrides["XDG_CONFIG_HOME"] = std::nullopt;
  spec.env_overrides["XDG_DATA_HOME"] = std::nullopt;
  return process::run(spec);
}

TEST(VeltoCli, AnswersResultsAndErrors) {
  testing::TempHome home;
  auto r = cli(home, {"get_build_number", "{}"});
  EXPECT_EQ(r.exit_code, 0);
  // The answer is printed as JSON, so the quotes belong to the expected text.
  EXPECT_EQ(r.out, "\"Alpha 2026.6.3.4\"\n");

  r = cli(home, {"nope", "{}"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "Command nope not found\n");

  r = cli(home, {"save_settings", R"({"settings":{"theme_mode":" Dark "}})"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // This is a new process, so the value can only have come from disk; " Dark " was trimmed and
  // lowercased on the way.
  r = cli(home, {"get_settings", "{}"});
  EXPECT_EQ(json::parse(r.out)["theme_mode"], "dark");
  auto file = testing::read_file(home / ".config/com.velto.com/settings.json");
  // One key was sent, yet the file holds 25 entries.
  EXPECT_EQ(json::parse(file).size(), 25u);
  EXPECT_NE(file.back(), '\n');
}

}  // namespace
}  // namespace velto
