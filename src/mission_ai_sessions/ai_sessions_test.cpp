/*
 * Runs the session scan over log trees built in a temporary home, then drives the line parser on
 * its own. Fixture lines are JSON objects dumped on one line each, as both programs' logs hold
 * them. The scan tests write files below .claude/projects and .codex/sessions, call
 * ai_sessions_for_path and compare the summary; the parser test hands text and values straight to
 * build_session and collect_file_mentions_from_value.
 */
#include "mission_ai_sessions/ai_sessions.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "core/time.h"
#include "testing/temp_home.h"

namespace velto::mission_ai_sessions {
namespace {
using json::Json;

std::string line(Json v) { return v.dump() + "\n"; }

TEST(AiSessions, EmptyHomeGivesTheEmptySummary) {
  testing::TempDir home;
  // The whole JSON text is compared, so key names, their order and the empty lists are pinned
  // along with the zeros. Neither log folder exists here, which must not count as an error.
  EXPECT_EQ(ai_sessions_for_path(home.path(), "/w/app", "").to_json().dump(),
            R"({"detected":false,"sessionsCount":0,"supervisedSeconds":0,"promptsCount":0,"assistantMessagesCount":0,)"
            R"("toolCallsCount":0,"fileMentions":[],"sessions":[]})");
}

// Seven logs go in and three sessions come out: s1, s3 and cx-1. Each of the other four breaks one
// rule.
TEST(AiSessions, FolderRulesOrderAndLinkTime) {
  testing::TempDir home;
  auto claude = home / ".claude/projects/";
  // Project folders: exact, a prefix match with another cwd, and a sub-folder cwd.
  testing::write_file(claude + "-w-app/s1.jsonl",
                      line({{"cwd", "/w/app"}, {"type", "user"}, {"timestamp", "2025-03-04T10:15:02.120+01:00"},
                            {"message", {{"role", "user"}, {"content", "fix `./src/main.rs`, and docs/a.md"}}}}) +
                          line({{"type", "assistant"},
                                {"timestamp", "2025-03-04T09:20:02Z"},
                                {"message", {{"role", "assistant"},
                                             {"content", Json::array({{{"type", "tool_use"},
                                                                       {"input", {{"type", "function_call"}}}}})}}}}) +
                          "not json\n");
  // The folder name -w-app-old begins with -w-app, so the name alone cannot decide. The cwd does,
  // and /w/app-old is not below /w/app.
  testing::write_file(claude + "-w-app-old/s2.jsonl",
                      line({{"cwd", "/w/app-old"}, {"timestamp", "2025-03-05T00:00:00Z"}}));
  // Same project folder as s2, but this cwd is below the work folder, so the session counts.
  testing::write_file(claude + "-w-app-old/s3.jsonl",
                      line({{"cwd", "/w/app/sub"}, {"timestamp", "2025-03-06T00:00:00Z"}, {"type", "user"}}));
  // First cwd elsewhere: later lines do not count.
  testing::write_file(claude + "-w-app/s4.jsonl", line({{"cwd", "/other"}}) +
                                                      line({{"cwd", "/w/app"}, {"timestamp", "2025-03-07T00:00:00Z"}}));
  // No timestamp at all: not a session.
  testing::write_file(claude + "-w-app/s5.jsonl", line({{"cwd", "/w/app"}}));
  // Codex, deep below sessions, id from its meta line; runs backwards in time.
  testing::write_file(home / ".codex/sessions/2025/03/04/rollout-1.jsonl",
                      line({{"type", "session_meta"},
                            {"timestamp", "2025-03-06T00:00:00Z"},
                            {"payload", {{"cwd", "/w/app"}, {"id", "cx-1"}}}}) +
                          line({{"type", "response_item"},
                                {"timestamp", "2025-03-05T00:00:00Z"},
                                {"payload", {{"role", "assistant"}, {"type", "agent_message"}}}}));
  testing::write_file(home / ".codex/sessions/other.jsonl",
                      line({{"type", "session_meta"}, {"timestamp", "2025-03-06T00:00:00Z"},
                            {"payload", {{"cwd", "/elsewhere"}}}}));

  // A link time that cannot be parsed filters nothing out.
  auto sum = ai_sessions_for_path(home.path(), "/w/app", "not a time");
  ASSERT_EQ(sum.sessions_count, 3u);
  // Newest start first; equal starts keep scan order (Claude Code before Codex).
  EXPECT_EQ(sum.sessions[0].session_id, "s3");
  EXPECT_EQ(sum.sessions[1].session_id, "cx-1");
  // The second line is a day older than the first. The end stays at the start, so the duration is
  // 0 and not minus 86400.
  EXPECT_EQ(sum.sessions[1].duration_seconds, 0);
  EXPECT_EQ(sum.sessions[1].ended_at, "2025-03-06T00:00:00+00:00");
  const auto& s1 = sum.sessions[2];
  // 10:15:02.120+01:00 becomes 09:15:02.120 UTC. Up to 09:20:02 that is 299.88 s, cut to 299. The
  // tool count is 2 because the nested function_call is counted as well as the tool_use around it.
  EXPECT_EQ(s1.to_json().dump(),
            R"({"sessionId":"s1","agent":"claude-code","startedAt":"2025-03-04T09:15:02.120+00:00",)"
            R"("endedAt":"2025-03-04T09:20:02+00:00","durationSeconds":299,"promptsCount":1,)"
            R"("assistantMessagesCount":1,"toolCallsCount":2,"fileMentions":["./src/main.rs","docs/a.md"]})");
  EXPECT_EQ(sum.supervised_seconds, 299);
  // One prompt from s1 and one from s3; cx-1 has none.
  EXPECT_EQ(sum.prompts_count, 2u);

  // A session that ended before the link time is dropped.
  auto later = ai_sessions_for_path(home.path(), "/w/app", "2025-03-05T12:00:00Z");
  ASSERT_EQ(later.sessions_count, 2u);
  // cx-1 stays because its end is 2025-03-06. Had its older last line set the end, it would fall
  // before the link time.
  EXPECT_EQ(later.sessions[1].session_id, "cx-1");
}

TEST(AiSessions, LineClassificationAndMentions) {
  auto s = build_session("x", "codex",
                         line({{"timestamp", "2025-01-01T00:00:00Z"}, {"type", "assistant"}, {"role", "user"}}) +
                             line({{"type", "Event_User_Message"}}) +
                             line({{"type", "event_msg"}, {"payload", {{"message", {{"role", "assistant"}}}}}}));
  ASSERT_TRUE(s);
  // The first line has type assistant but role user, and the role wins. The second has only a
  // type, matched without regard to case. The third finds its role inside payload.message.
  EXPECT_EQ(s->prompts_count, 2u);
  EXPECT_EQ(s->assistant_messages_count, 1u);

  std::vector<std::string> out;
  collect_file_mentions_from_value(
      Json{{"b", "main.rs /abs/path.rs ~/notes/a.md https://x.io/app.js src/Main.RS (lib/x.ts); ././a/b.md"},
           {"a", Json::array({"web/app.tsx", 3, nullptr})}},
      out);
  // The mention under key a comes first although b was written first. Dropped are the name without
  // a folder, the absolute, home and web addresses, and the upper-case extension; the brackets and
  // semicolon are trimmed off.
  EXPECT_EQ(out, (std::vector<std::string>{"web/app.tsx", "lib/x.ts", "././a/b.md"}));

  std::string many;
  for (int i = 0; i < 20; ++i) many += " src/f" + std::to_string(i) + ".rs src/f0.rs";
  auto capped = build_session("y", "claude-code", line({{"timestamp", "2025-01-01T00:00:00Z"}, {"text", many}}));
  EXPECT_EQ(capped->file_mentions.size(), 12u);
  EXPECT_FALSE(build_session("z", "codex", line({{"timestamp", "yesterday"}})));
  EXPECT_EQ(encoded_project_name("/Users/ana/My App"), "-Users-ana-My-App");
  // The two bytes of the accented letter give one dash, not two.
  EXPECT_EQ(encoded_project_name("/a/\xc3\xa9"), "-a--");
  EXPECT_EQ(time::format_instant(1741079702120000000), "2025-03-04T09:15:02.120+00:00");
  // The fraction grows in groups of three digits: 1000 ns needs six, 120000000 ns only three.
  EXPECT_EQ(time::format_instant(1741079702000001000), "2025-03-04T09:15:02.000001+00:00");
}

TEST(AiSessions, LinkLoopsUnderCodexSessionsEnd) {
  testing::TempDir home;
  auto root = home / ".codex/sessions";
  testing::write_file(root + "/2025/rollout-1.jsonl",
                      line({{"type", "session_meta"}, {"timestamp", "2025-03-06T00:00:00Z"},
                            {"payload", {{"cwd", "/w/app"}, {"id", "cx-1"}}}}));
  // Two links back to a parent: a walk that follows them without a stop never ends.
  std::filesystem::create_directory_symlink(root, root + "/2025/up");
  std::filesystem::create_directory_symlink(root, root + "/again");
  auto sum = ai_sessions_for_path(home.path(), "/w/app", "");
  // The links offer several paths to the one log, and it must still be reported once.
  ASSERT_EQ(sum.sessions_count, 1u);
  EXPECT_EQ(sum.sessions[0].session_id, "cx-1");
}

}  // namespace
}  // namespace velto::mission_ai_sessions
