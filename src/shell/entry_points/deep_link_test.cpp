/*
 * Follows links from the URL to the event the page would get. Two table tests send each URL
 * through delivered, which chains parse_deep_link and route_event and returns the event name, a
 * space and the payload as compact JSON. The last test skips the parser and records what
 * dispatch_route emits.
 */
#include "shell/entry_points/deep_link.h"

#include <gtest/gtest.h>

namespace velto::entry_points {
namespace {

// The event and payload a URL reaches the page as; "" when it gives no route.
std::string delivered(std::string_view url) {
  auto r = parse_deep_link(url);
  if (!r) return "";
  auto [event, payload] = route_event(*r);
  // dump puts quotes around strings, so a missing search text (null) cannot pass for the word
  // "null". The expected invite texts also fix the key order, which is the order route_event fills
  // them in.
  return event + " " + payload.dump();
}

TEST(DeepLinks, RoutesAndTheirPayloads) {
  struct Case {
    const char* url;
    const char* out;
  } cases[] = {
      {"velto://mission/msn_abc123", R"(velto://open-mission "msn_abc123")"},
      {"velto:mission/msn_abc123", R"(velto://open-mission "msn_abc123")"},
      {"velto:///mission/msn_abc123/", R"(velto://open-mission "msn_abc123")"},
      {"velto://mission/msn_abc123?x=1", R"(velto://open-mission "msn_abc123")"},
      {"velto://mission/", ""},
      {"velto://mission", ""},
      {"velto://find", "velto://open-find-expert null"},
      {"velto://find-expert/", "velto://open-find-expert null"},
      {"velto://find-expert?q=copy+editor", R"(velto://open-find-expert "copy editor")"},
      {"velto://find-expert?q=copy%20editor", R"(velto://open-find-expert "copy editor")"},
      {"velto://find-expert?q=a%2Bb", R"(velto://open-find-expert "a%2Bb")"},
      {"velto://find-expert?q=&q=go", R"(velto://open-find-expert "go")"},
      {"velto://find-expert?xq=1", "velto://open-find-expert null"},
      {"velto://open-find-expert?q=x", ""},
      {"velto://Find", ""},
      {"other://mission/x", ""},
      {"velto://invite", R"(velto://open-invite {"token":null,"missionId":null,"key":null})"},
      {"velto://invite/tok_1?missionId=msn_abc123&key=k-9&token=other",
       R"(velto://open-invite {"token":"tok_1","missionId":"msn_abc123","key":"k-9"})"},
      {"velto://invite?token=t1&mission_id=msn_abc123",
       R"(velto://open-invite {"token":"t1","missionId":"msn_abc123","key":null})"},
      {"velto://invite?token=t1&missionId=msn_first1&mission_id=msn_second",
       R"(velto://open-invite {"token":"t1","missionId":"msn_first1","key":null})"},
      {"velto://invite?token=t1&missionId=&mission_id=msn_second",
       R"(velto://open-invite {"token":"t1","missionId":"msn_second","key":null})"},
  };
  for (const auto& c : cases) EXPECT_EQ(delivered(c.url), c.out) << c.url;
}

// A bad mission id costs the whole route, while a bad invite value only turns null and leaves its
// neighbours alone: the first invite row loses its token but keeps the key "abc". "%0A" survives
// in a search text because it is never decoded; it is three printable characters, not a line
// break.
TEST(DeepLinks, ValuesOutsideTheirDocumentedFormAreNotPassedOn) {
  struct Case {
    const char* url;
    const char* out;
  } cases[] = {
      // mission ids follow the msn_ rule
      {"velto://mission/abc123", ""},
      {"velto://mission/msn_a", ""},
      {"velto://mission/msn_abc%2F..%2Fx", ""},
      {"velto://mission/msn_<script>", ""},
      // invite values that could change the relay path or carry markup are dropped
      {"velto://invite/..%2F..%2Fadmin?key=abc", R"(velto://open-invite {"token":null,"missionId":null,"key":"abc"})"},
      {"velto://invite?token=a/b&missionId=bad&key=k%22", R"(velto://open-invite {"token":null,"missionId":null,"key":null})"},
      // search text keeps its words but loses control characters
      {"velto://find-expert?q=copy%0Aeditor", R"(velto://open-find-expert "copy%0Aeditor")"},
  };
  for (const auto& c : cases) EXPECT_EQ(delivered(c.url), c.out) << c.url;
  // These four lines pin both ends of the length rule: 3 to 64 characters after "msn_" pass, while
  // 2 and 65 do not.
  EXPECT_TRUE(is_valid_mission_id("msn_abc"));
  EXPECT_FALSE(is_valid_mission_id("msn_ab"));
  EXPECT_FALSE(is_valid_mission_id("msn_" + std::string(65, 'a')));
  EXPECT_TRUE(is_valid_mission_id("msn_" + std::string(64, 'a')));
  auto long_q = parse_deep_link("velto://find?q=" + std::string(2000, 'x'));
  // The text is plain ASCII, so the cut splits no character and exactly 512 bytes remain.
  EXPECT_EQ(std::get<OpenFindExpert>(*long_q).q->size(), 512u);
}

TEST(DeepLinks, DispatchEmitsWithoutAShell) {
  // The test keeps its own handle on the sink it gives to the app, so it can read the events
  // afterwards.
  auto sink = std::make_shared<lib::RecordingEventSink>();
  lib::AppState app(sink);
  dispatch_route(app, OpenFindExpert{});
  ASSERT_EQ(sink->events().size(), 1u);
  EXPECT_EQ(sink->events()[0].name, "velto://open-find-expert");
  // A search route without text still emits its event, with null as the payload.
  EXPECT_TRUE(sink->events()[0].payload.is_null());
}

}  // namespace
}  // namespace velto::entry_points
