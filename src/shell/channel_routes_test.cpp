#include "shell/channel_routes.h"

#include <gtest/gtest.h>

namespace velto::shell {
namespace {

using json::Json;

TEST(ChannelRoutes, ChannelArgumentsGetProcessWideIdsRoutedToTheirWindow) {
  ChannelRoutes routes;
  Json a = json::parse(R"({"onEvent":"__CHANNEL__:1","other":"__CHANNEL__:2","n":3,
                           "b1":"__CHANNEL__:x","b2":"__CHANNEL__:","b3":"__CHANNEL__:1234567890123456",
                           "x":"__CHANNEL__:-1","y":"__CHANNEL__:9a"})");
  auto ids = routes.rewrite("main", a);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(a["onEvent"], "__CHANNEL__:" + std::to_string(ids[0]));
  EXPECT_EQ(a["other"], "__CHANNEL__:" + std::to_string(ids[1]));
  // Anything that is not exactly a channel name stays as it was.
  EXPECT_EQ(a["b1"], "__CHANNEL__:x");
  EXPECT_EQ(a["b2"], "__CHANNEL__:");
  EXPECT_EQ(a["b3"], "__CHANNEL__:1234567890123456");
  EXPECT_EQ(a["x"], "__CHANNEL__:-1");
  EXPECT_EQ(a["y"], "__CHANNEL__:9a");

  // The same page id from another window gets an id of its own.
  Json b = json::parse(R"({"onEvent":"__CHANNEL__:1"})");
  auto other = routes.rewrite("note-1", b);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(routes.find(ids[0]), (ChannelRoutes::Route{"main", 1}));
  EXPECT_EQ(routes.find(other[0]), (ChannelRoutes::Route{"note-1", 1}));
  EXPECT_EQ(routes.find(999), std::nullopt);
  Json not_object = Json::array({"__CHANNEL__:1"});
  EXPECT_TRUE(routes.rewrite("main", not_object).empty());
}

TEST(ChannelRoutes, RoutesGoWithTheirCallOrTheirWindow) {
  ChannelRoutes routes;
  Json a = json::parse(R"({"c":"__CHANNEL__:1"})"), b = json::parse(R"({"c":"__CHANNEL__:2"})"),
       c = json::parse(R"({"c":"__CHANNEL__:1"})");
  auto first = routes.rewrite("main", a), second = routes.rewrite("main", b), third = routes.rewrite("note-1", c);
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
