/*
 * Builds an event with every factory and compares its compact JSON with the exact expected text,
 * so a renamed key, a changed field order or a wrongly kept optional makes a case fail.
 */
#include "ai_stream/events.h"

#include <gtest/gtest.h>

namespace velto::ai_stream {
namespace {

using E = StreamEvent;

TEST(StreamEvents, JsonShapes) {
  // The paired tool cases fix absent against empty: tool_done with nullopt has no "output" key,
  // while "" writes "output":"". The tool input stays a JSON string with escaped quotes and is not
  // nested as an object.
  struct Case {
    E event;
    const char* json;
  } cases[] = {
      {E::init("s"), R"({"kind":"Init","session_id":"s"})"},
      {E::text_delta("Hello"), R"({"kind":"TextDelta","text":"Hello"})"},
      {E::thinking_delta("t"), R"({"kind":"ThinkingDelta","text":"t"})"},
      {E::tool_start("Read", "t1", R"({"file_path":"notes/a.md"})"),
       R"({"kind":"ToolStart","tool_name":"Read","tool_id":"t1","input":"{\"file_path\":\"notes/a.md\"}"})"},
      {E::tool_start("Read", "t1", std::nullopt), R"({"kind":"ToolStart","tool_name":"Read","tool_id":"t1"})"},
      {E::tool_done("t1", std::nullopt), R"({"kind":"ToolDone","tool_id":"t1"})"},
      {E::tool_done("t1", ""), R"({"kind":"ToolDone","tool_id":"t1","output":""})"},
      {E::result("", "s"), R"({"kind":"Result","text":"","session_id":"s"})"},
      {E::error("boom"), R"({"kind":"Error","message":"boom"})"},
      {E::completion("claude_code", 5123), R"({"kind":"Completion","model":"claude_code","duration_ms":5123})"},
      {E::done(), R"({"kind":"Done"})"},
  };
  for (auto& c : cases) EXPECT_EQ(json::dump_compact(c.event.to_json()), c.json);
}

}  // namespace
}  // namespace velto::ai_stream
