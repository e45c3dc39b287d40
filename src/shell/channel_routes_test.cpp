#include "shell/channel_routes.h"

#include <gtest/gtest.h>

namespace velto::shell {
namespace {

using json::Json;

constexpr const char* kUpdate = "download_and_install_app_update";

TEST(ChannelRoutes, ChannelArgumentsGetProcessWideIdsRoutedToTheirWindow) {
  ChannelRoutes routes;
  // Only the command's channel argument is one; the same text anywhere else is data.
  Json a = json::parse(R"({"onEvent":"__CHANNEL__:1","expectedVersion":"__CHANNEL__:2","other":"__CHANNEL__:3"})");
  auto ids = routes.rewrite("main", kUpdate, a);
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_EQ(a["onEvent"], "__CHANNEL__:" + std::to_string(ids[0]));
  EXPECT_EQ(a["expectedVersion"], "__CHANNEL__:2");
  EXPECT_EQ(a["other"], "__CHANNEL__:3");
  Json note = json::parse(R"({"path":"/v/a.md","content":"__CHANNEL__:7"})");
  EXPECT_TRUE(routes.rewrite("main", "save_note_content", note).empty());
  EXPECT_EQ(note["content"], "__CHANNEL__:7");
  Json unknown = json::parse(R"({"onEvent":"__CHANNEL__:7"})");
  EXPECT_TRUE(routes.rewrite("main", "no_such_command", unknown).empty());

  // A channel argument that is not exactly a channel name stays as it was (the dispatcher
  // then answers for it).
  for (const char* bad : {"__CHANNEL__:x", "__CHANNEL__:", "__CHANNEL__:1234567890123456", "__CHANNEL__:-1",
                          "__CHANNEL__:9a"}) {
    Json b = {{"onEvent", bad}};
    EXPECT_TRUE(routes.rewrite("main", kUpdate, b).empty()) << bad;
    EXPECT_EQ(b["onEvent"], bad);
  }

  // The same page id from another window gets an id of its own.
  Json b = json::parse(R"({"onEvent":"__CHANNEL__:1"})");
  auto other = routes.rewrite("note-1", kUpdate, b);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(routes.find(ids[0]), (ChannelRoutes::Route{"main", 1}));
  EXPECT_EQ(routes.find(other[0]), (ChannelRoutes::Route{"note-1", 1}));
  EXPECT_EQ(routes.find(999), std::nullopt);
  Json not_object = Json::array({"1", "__CHANNEL__:1"});
  EXPECT_TRUE(routes.rewrite("main", kUpdate, not_object).empty());
}

TEST(ChannelRoutes, RoutesGoWithTheirCallOrTheirWindow) {
  ChannelRoutes routes;
  Json a = json::parse(R"({"onEvent":"__CHANNEL__:1"})"), b = json::parse(R"({"onEvent":"__CHANNEL__:2"})"),
       c = json::parse(R"({"onEvent":"__CHANNEL__:1"})");
  auto first = routes.rewrite("main", kUpdate, a), second = routes.rewrite("main", kUpdate, b),
       third = routes.rewrite("note-1", kUpdate, c);
  EXPECT_EQ(routes.size(), 3u);
  routes.drop(first);
  EXPECT_EQ(routes.find(first[0]), std::nullopt);
  routes.drop_window("main");
  EXPECT_EQ(routes.find(second[0]), std::nullopt);
  // A window of the same label opened later does not receive the old window's messages.
  EXPECT_EQ(routes.size(), 1u);
  EXPECT_EQ(routes.find(third[0]), (ChannelRoutes::Route{"note-1", 1}));
}

}  // namespace
}  // namespace velto::shell
