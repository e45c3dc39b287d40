/*
 * Exercises frame fitting, unit conversion and the saved-state file with plain numbers, so no real
 * window or monitor is needed. The fitting and conversion tests only compare return values. The
 * file tests each create their own temporary home and go through `window-state.json` under it.
 * Within those tests order matters, because each load sees whatever was written last.
 */
#include "window_state/window_state.h"

#include <gtest/gtest.h>

#include "core/json.h"
#include "testing/temp_home.h"

namespace velto::window_state {
namespace {

WindowFrame frame(int x, int y, unsigned w, unsigned h) { return WindowFrame{x, y, w, h}; }

TEST(WindowFrameFit, CornersOnMonitorsKeepTheFrameElseTheBestMonitorWins) {
  std::vector<Rect> one = {{0, 25, 1440, 875}};
  // Height 900 exceeds the work area's 875, so it is cut to 875 and y can only be 25; width 1400
  // fits and x is pulled up to 0.
  auto f = fit_to_monitors(frame(-3000, 200, 1400, 900), one);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->x, 0);
  EXPECT_EQ(f->y, 25);
  EXPECT_EQ(f->width, 1400u);
  EXPECT_EQ(f->height, 875u);

  // straddles two side-by-side monitors, every corner on one of them
  std::vector<Rect> two = {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}};
  auto s = fit_to_monitors(frame(1500, 100, 1000, 800), two);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->x, 1500);
  EXPECT_EQ(s->width, 1000u);

  // mostly on the second monitor, hanging off its bottom: moved up onto it
  auto b = fit_to_monitors(frame(2000, 600, 800, 700), two);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->x, 2000);
  EXPECT_EQ(b->y, 380);

  // no overlap at all: the last monitor wins among equals
  auto far = fit_to_monitors(frame(10000, 10000, 800, 600), two);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->x, 1920 + 1920 - 800);
  EXPECT_EQ(far->y, 1080 - 600);

  // A work area with zero width or zero height is unusable, so this list gives the same result as
  // an empty one.
  EXPECT_FALSE(fit_to_monitors(frame(0, 0, 800, 600), {{0, 0, 0, 1080}, {5, 5, 100, 0}}));
  EXPECT_FALSE(fit_to_monitors(frame(0, 0, 800, 600), {}));
}

TEST(WindowFrameUnits, ScaleRoundsHalfAwayAndSmallScalesCountAsOne) {
  // 1001 / 2 is 500.5, which rounds to 501; the negative case goes to -501, not -500.
  EXPECT_EQ(to_logical_size(1001, 2.0), 501u);
  EXPECT_EQ(to_logical_position(-1001, 2.0), -501);
  EXPECT_EQ(to_logical_size(900, 0.5), 900u);
  EXPECT_EQ(effective_scale(std::nullopt), 1.0);
  EXPECT_EQ(to_logical_size(-5, 1.0), 0u);
}

TEST(WindowStateFile, RoundTripAndTheCoordinateSpaceRule) {
  testing::TempHome home;
  EXPECT_FALSE(load_saved_frame(1.0));  // no file
  // An empty result means success, since a failure would come back as text.
  ASSERT_FALSE(save_frame(frame(120, 80, 1400, 900)));
  std::string text = testing::read_file(home / ".config/com.velto.com/window-state.json");
  EXPECT_EQ(text,
            "{\n  \"main\": {\n    \"x\": 120,\n    \"y\": 80,\n    \"width\": 1400,\n    \"height\": 900\n  },\n"
            "  \"coordinate_space\": \"logical\"\n}");
  auto f = load_saved_frame(2.0);  // logical frames are not scaled
  ASSERT_TRUE(f);
  EXPECT_EQ(f->width, 1400u);

  auto write = [&](const std::string& body) {
    testing::write_file(home / ".config/com.velto.com/window-state.json", body);
  };
  // 1001 / 2 rounds to 501 and 2000 / 2 gives 1000.
  write(R"({"main": {"x": 1001, "y": 0, "width": 2000, "height": 1600}})");  // physical by default
  f = load_saved_frame(2.0);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->x, 501);
  EXPECT_EQ(f->width, 1000u);
  // Height 900 passes, but width 470 is under 480, and both must reach the minimum.
  write(R"({"main": {"x": 0, "y": 0, "width": 470, "height": 900}, "coordinate_space": "logical"})");
  EXPECT_FALSE(load_saved_frame(1.0));
  // In order: missing height, null frame, invalid JSON, duplicate key, negative width. Each must
  // yield nothing rather than let a parse exception escape.
  for (const char* bad : {R"({"main": {"x": 0, "y": 0, "width": 900}})", R"({"main": null})", "not json",
                          R"({"main": {"x": 0, "x": 1, "y": 0, "width": 900, "height": 900}})",
                          R"({"main": {"x": 0, "y": 0, "width": -1, "height": 900}})"}) {
    write(bad);
    EXPECT_FALSE(load_saved_frame(1.0)) << bad;
  }
}

TEST(WindowStateFile, SaveUsesThePresentFrameElseTheLastNormalOne) {
  testing::TempHome home;
  lib::AppState app;
  save_main_window_frame(app, std::nullopt);  // nothing known: nothing written
  EXPECT_EQ(testing::read_file(home / ".config/com.velto.com/window-state.json"), "");
  cache_frame(app, frame(10, 20, 1000, 700));
  cache_frame(app, frame(0, 0, 300, 300));  // below the minimum: not kept
  save_main_window_frame(app, std::nullopt);  // e.g. maximised at exit
  EXPECT_EQ(load_saved_frame(1.0)->width, 1000u);
  // The cache still holds the 1000-wide frame, so reading 800 back shows that the present frame
  // takes precedence.
  save_main_window_frame(app, frame(5, 5, 800, 600));
  EXPECT_EQ(load_saved_frame(1.0)->width, 800u);
}

}  // namespace
}  // namespace velto::window_state
