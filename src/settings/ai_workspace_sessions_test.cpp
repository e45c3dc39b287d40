/*
 * Checks the sessions store against a real file in a temporary home: what loads as an empty
 * object, which errors come out, the exact bytes saved, and that a refused save changes nothing.
 * Most cases write the file by hand, then read it through the store.
 */
#include "settings/ai_workspace_sessions.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "testing/temp_home.h"
#include "testing/errors.h"

namespace velto::settings {
namespace {
using testing::error_of;
using json::Json;

std::string file(const testing::TempHome& h) { return h / ".config/com.velto.com/ai-workspace-sessions.json"; }

TEST(AiWorkspaceSessions, ReadsObjectsOnlyAndSortsKeys) {
  testing::TempHome home;
  EXPECT_EQ(get_ai_workspace_sessions(), Json::object());
  for (const char* text : {"[1]", "3", "\"s\"", "null"}) {
    testing::write_file(file(home), text);
    EXPECT_EQ(get_ai_workspace_sessions(), Json::object()) << text;
  }
  testing::write_file(file(home), R"({"b": 1, "a": {"d": 1, "c": 2}, "b": 3})");
  // The second "b" wins, and the keys of the nested object are sorted as well.
  EXPECT_EQ(get_ai_workspace_sessions().dump(), R"({"a":{"c":2,"d":1},"b":3})");
}

TEST(AiWorkspaceSessions, ReadErrors) {
  testing::TempHome home;
  testing::write_file(file(home), "{");
  // rfind with position 0 tests for a prefix, so the parser's own wording after it may change
  // freely.
  EXPECT_EQ(error_of(get_ai_workspace_sessions).rfind("Failed to parse AI workspace sessions: ", 0), 0u);
  // 200 nested arrays go past the limit of 128, so well-formed JSON still fails to parse.
  testing::write_file(file(home), "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}");
  EXPECT_EQ(error_of(get_ai_workspace_sessions).rfind("Failed to parse AI workspace sessions: ", 0), 0u);
  testing::write_file(file(home), "{\"a\":\"\xfe\"}");
  EXPECT_EQ(error_of(get_ai_workspace_sessions).rfind("Failed to read AI workspace sessions: ", 0), 0u);
}

TEST(AiWorkspaceSessions, SaveWritesSortedPrettyObject) {
  testing::TempHome home;
  save_ai_workspace_sessions(Json::object());
  EXPECT_EQ(testing::read_file(file(home)), "{}");
  save_ai_workspace_sessions(json::parse(R"({"b": {"y": 1, "x": []}, "a": 1})"));
  EXPECT_EQ(testing::read_file(file(home)), "{\n  \"a\": 1,\n  \"b\": {\n    \"x\": [],\n    \"y\": 1\n  }\n}");
}

TEST(AiWorkspaceSessions, RefusesNonObjectsAndTooDeepNestingWithoutTouchingTheFile) {
  testing::TempHome home;
  save_ai_workspace_sessions(Json{{"keep", true}});
  const auto before = testing::read_file(file(home));
  for (const Json& v : {Json::array(), Json("s"), Json(nullptr)})
    EXPECT_EQ(error_of([&] { save_ai_workspace_sessions(v); }), "AI workspace sessions must be a JSON object");
  // Deeper than the reader accepts: refused, so the file stays readable.
  Json deep = Json::array();
  // The innermost array, 130 wrappers and the outer object make 132 levels, over the limit of 128.
  for (int i = 0; i < 130; ++i) deep = Json::array({deep});
  EXPECT_NE(error_of([&] { save_ai_workspace_sessions(Json{{"a", deep}}); }), "");
  EXPECT_EQ(testing::read_file(file(home)), before);
  EXPECT_EQ(get_ai_workspace_sessions(), Json({{"keep", true}}));
  // The deepest nesting the reader takes can be saved and read back.
  Json ok = Json::array();
  // One array, 126 wrappers and the outer object make exactly 128 levels, so adding one more here
  // would make the save fail.
  for (int i = 0; i < 126; ++i) ok = Json::array({ok});
  save_ai_workspace_sessions(Json{{"a", ok}});
  EXPECT_EQ(get_ai_workspace_sessions()["a"], ok);
}

}  // namespace
}  // namespace velto::settings
