/*
 * Keeps the main window's frame across runs as a small JSON file in the configuration folder, in
 * logical units. Loading converts frames stored in physical units and gives nothing when a step
 * fails; saving logs its failures. While the application runs, the last frame of normal size is
 * cached under a mutex, and the final save falls back to it when the present frame is too small or
 * missing. Fitting a frame to the monitors is a separate, pure step whose rectangles must be in
 * the frame's units.
 */
#include "window_state/window_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fs.h"
#include "core/json.h"
#include "core/log.h"
#include "settings/settings.h"

namespace velto::window_state {
namespace {
constexpr const char* kFile = "window-state.json";
constexpr const char* kTarget = "velto_lib::window_state";

double rounded(double v) { return std::round(v); }  // halves away from zero
}  // namespace

bool is_normal(const WindowFrame& f) { return f.width >= kMinWidth && f.height >= kMinHeight; }

// A missing, non-finite or smaller scale counts as 1, so the divisions below never divide by zero
// or enlarge a value.
double effective_scale(std::optional<double> scale) {
  if (!scale || !std::isfinite(*scale) || *scale < 1.0) return 1.0;
  return *scale;
}

std::int32_t to_logical_position(double physical, double scale) {
  // At scale 2, 301 gives 150.5 and rounds to 151, and -301 gives -151.
  double v = rounded(physical / effective_scale(scale));
  // NaN would pass through the clamp unchanged, and converting it to an integer is undefined.
  if (std::isnan(v)) return 0;
  // Clamped before the cast, because converting a double outside the integer's range is undefined.
  // A double holds both limits exactly.
  v = std::clamp(v, double(std::numeric_limits<std::int32_t>::min()), double(std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(v);
}

std::uint32_t to_logical_size(double physical, double scale) {
  double v = rounded(physical / effective_scale(scale));
  if (std::isnan(v)) return 0;
  // A negative size becomes 0.
  v = std::clamp(v, 0.0, double(std::numeric_limits<std::uint32_t>::max()));
  return static_cast<std::uint32_t>(v);
}

PersistedWindowState parse_persisted(std::string_view text) {
  // A key given twice is an error rather than one value silently winning.
  json::Json v = json::parse(text, {.reject_duplicate_keys = true});
  if (!v.is_object()) json::type_mismatch(v, "struct PersistedWindowState");
  PersistedWindowState out;
  // Without this member the default of `PersistedWindowState` stays; an unknown name is an error.
  if (auto it = v.find("coordinate_space"); it != v.end()) {
    auto s = json::as_string(*it);
    if (s == "logical") out.coordinate_space = WindowFrameCoordinateSpace::Logical;
    else if (s == "physical") out.coordinate_space = WindowFrameCoordinateSpace::Physical;
    else throw json::DecodeError(fmt::format("unknown variant `{}`, expected `physical` or `logical`", s));
  }
  // A missing and a null "main" both mean that no frame is saved. Once it is an object, all four
  // numbers are required.
  if (auto it = v.find("main"); it != v.end() && !it->is_null()) {
    if (!it->is_object()) json::type_mismatch(*it, "struct WindowFrame");
    json::RecordReader r(*it, "WindowFrame", {"x", "y", "width", "height"});
    WindowFrame f;
    f.x = json::as_i32(r.require("x"));
    f.y = json::as_i32(r.require("y"));
    f.width = json::as_u32(r.require("width"));
    f.height = json::as_u32(r.require("height"));
    out.main = f;
  }
  return out;
}

// The unit is written as "logical" without looking at the frame, so the caller must pass logical
// values; loading then leaves them unscaled.
std::string serialize_persisted(const WindowFrame& f) {
  json::Json main = json::Json::object();
  main["x"] = f.x;
  main["y"] = f.y;
  main["width"] = f.width;
  main["height"] = f.height;
  json::Json doc = json::Json::object();
  doc["main"] = main;
  doc["coordinate_space"] = "logical";
  return json::dump_pretty(doc);
}

std::optional<WindowFrame> fit_to_monitors(const WindowFrame& f, const std::vector<Rect>& all) {
  std::vector<Rect> mons;
  // A monitor without area can hold no window and would spoil the choice below.
  for (const auto& m : all)
    if (m.width > 0 && m.height > 0) mons.push_back(m);
  if (mons.empty()) return std::nullopt;
  // Widened to 64 bits, so that sums such as x + w cannot overflow.
  const std::int64_t x = f.x, y = f.y, w = f.width, h = f.height;
  auto on_some = [&](std::int64_t px, std::int64_t py) {
    // The right and bottom edges are outside: a monitor at 0 with width 1920 holds 1919 but not
    // 1920.
    for (const auto& m : mons)
      if (m.x <= px && px < m.x + m.width && m.y <= py && py < m.y + m.height) return true;
    return false;
  };
  // The four corner pixels may lie on different monitors, so a window spread over two of them is
  // returned unchanged. The -1 gives the last pixel inside the frame.
  if (on_some(x, y) && on_some(x + w - 1, y) && on_some(x, y + h - 1) && on_some(x + w - 1, y + h - 1)) return f;
  auto overlap = [&](const Rect& m) -> std::int64_t {
    std::int64_t dx = std::min(x + w, m.x + m.width) - std::max(x, m.x);
    std::int64_t dy = std::min(y + h, m.y + m.height) - std::max(y, m.y);
    // Both differences are negative for a monitor diagonally away, and their product would look
    // like a real overlap.
    if (dx <= 0 || dy <= 0) return 0;
    return dx * dy;
  };
  const Rect* best = &mons[0];
  std::int64_t best_overlap = overlap(mons[0]);
  for (std::size_t i = 1; i < mons.size(); ++i) {
    auto o = overlap(mons[i]);
    // On a tie the later monitor wins, so a frame that touches none of them goes to the last one
    // in the list.
    if (o >= best_overlap) {
      best = &mons[i];
      best_overlap = o;
    }
  }
  const Rect& m = *best;
  // Shrinking comes before moving, because `std::clamp` needs its upper bound not to be below the
  // lower one. With a monitor 0 to 1920, x 1800 and width 800 stay 800 wide and move to 1120.
  std::int64_t nw = std::min(w, m.width), nh = std::min(h, m.height);
  std::int64_t nx = std::clamp(x, m.x, m.x + m.width - nw);
  std::int64_t ny = std::clamp(y, m.y, m.y + m.height - nh);
  WindowFrame out;
  out.x = static_cast<std::int32_t>(std::clamp<std::int64_t>(nx, INT32_MIN, INT32_MAX));
  out.y = static_cast<std::int32_t>(std::clamp<std::int64_t>(ny, INT32_MIN, INT32_MAX));
  // The size is at most the one passed in, so it still fits 32 bits; the position may come from a
  // monitor and is clamped instead.
  out.width = static_cast<std::uint32_t>(nw);
  out.height = static_cast<std::uint32_t>(nh);
  return out;
}

std::optional<WindowFrame> load_saved_frame(double scale) {
  std::string path;
  try {
    path = settings::resolve_existing_or_preferred_app_config_path(kFile);
  } catch (const std::exception&) {
    // An unusable path, file or content counts as no saved frame, so the caller has one case to
    // handle.
    return std::nullopt;
  }
  std::error_code ec;
  std::string text = fs::read_file(path, ec);
  if (ec) return std::nullopt;
  PersistedWindowState st;
  try {
    st = parse_persisted(text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!st.main) return std::nullopt;
  WindowFrame f = *st.main;
  if (st.coordinate_space == WindowFrameCoordinateSpace::Physical) {
    f.x = to_logical_position(f.x, scale);
    f.y = to_logical_position(f.y, scale);
    f.width = to_logical_size(f.width, scale);
    f.height = to_logical_size(f.height, scale);
  }
  // Tested after the conversion, so that the minimum sizes are compared in logical units.
  if (!is_normal(f)) return std::nullopt;
  return f;
}

// Returns the error text, so an empty result means success.
std::optional<std::string> save_frame(const WindowFrame& frame) {
  auto fail_with = [](std::string msg) -> std::optional<std::string> {
    log::warn(kTarget, "Failed to save main window state: {}", msg);
    return msg;
  };
  std::string path;
  try {
    path = settings::preferred_app_config_path(kFile);
  } catch (const std::exception& e) {
    return fail_with(e.what());
  }
  // The folder may not exist on a first run and has to be there before the write.
  if (auto ec = fs::create_dirs(fs::parent(path)))
    return fail_with(fmt::format("Failed to create window state directory: {}", fs::error_text(*ec)));
  if (auto ec = fs::atomic_write(path, serialize_persisted(frame)))
    return fail_with(fmt::format("Failed to write window state: {}", fs::error_text(*ec)));
  return std::nullopt;
}

void cache_frame(lib::AppState& app, const WindowFrame& frame) {
  // A frame below the minimum size is dropped and the cache keeps the last normal one, ready for
  // the final save.
  if (!is_normal(frame)) return;
  std::lock_guard<std::mutex> l(app.main_window_frame.mutex);
  app.main_window_frame.frame = frame;
}

std::optional<WindowFrame> cached_frame(lib::AppState& app) {
  std::lock_guard<std::mutex> l(app.main_window_frame.mutex);
  return app.main_window_frame.frame;
}

void save_main_window_frame(lib::AppState& app, const std::optional<WindowFrame>& present) {
  // The present frame is preferred when it has a normal size. With neither frame the file is left
  // as it was.
  std::optional<WindowFrame> f = present && is_normal(*present) ? present : cached_frame(app);
  if (!f) return;
  // The returned text can be dropped, since `save_frame` has already logged it.
  save_frame(*f);
}

}  // namespace velto::window_state
