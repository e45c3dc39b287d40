// The main window's frame across runs: `window-state.json` read and written, frames
// converted between device and logical units, and a saved frame fitted onto the
// monitors present now. The desktop shell supplies the window and monitor queries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/app_state.h"

namespace velto::window_state {

using lib::WindowFrame;

inline constexpr std::uint32_t kMinWidth = 480;
inline constexpr std::uint32_t kMinHeight = 400;

enum class WindowFrameCoordinateSpace { Physical, Logical };

struct PersistedWindowState {
  std::optional<WindowFrame> main;
  WindowFrameCoordinateSpace coordinate_space = WindowFrameCoordinateSpace::Physical;
};

// A monitor's work area in logical units.
struct Rect {
  std::int64_t x = 0, y = 0, width = 0, height = 0;
};

// True when the frame is at least 480 x 400.
bool is_normal(const WindowFrame& f);

// Scale factors below 1.0 (or unreadable) count as 1.0.
double effective_scale(std::optional<double> scale);
// physical / scale, rounded half away from zero and clamped to the field's range.
std::int32_t to_logical_position(double physical, double scale);
std::uint32_t to_logical_size(double physical, double scale);

// Reads the file's text; throws json::DecodeError / json::ParseError on a bad shape.
PersistedWindowState parse_persisted(std::string_view text);
// Pretty JSON: {"main": {...}, "coordinate_space": "logical"}.
std::string serialize_persisted(const WindowFrame& frame);

// The frame to apply on these monitors: unchanged when all four corners lie on some
// monitor, else fitted into the monitor that overlaps it most; nothing when no monitor
// has a usable work area.
std::optional<WindowFrame> fit_to_monitors(const WindowFrame& frame, const std::vector<Rect>& monitors);

// The logical frame stored in the file (a "physical" file is divided by `scale`), or
// nothing when there is no file, it is malformed, or the frame is below the minimum.
std::optional<WindowFrame> load_saved_frame(double scale);

// Writes the frame as the main window's; failures are logged at warn
// ("Failed to save main window state: {}") and returned as text.
std::optional<std::string> save_frame(const WindowFrame& frame);

// Stores the frame in the shared state (only normal frames are kept).
void cache_frame(lib::AppState& app, const WindowFrame& frame);
std::optional<WindowFrame> cached_frame(lib::AppState& app);

// Save at close or exit: the present normal frame when there is one, else the cached one.
void save_main_window_frame(lib::AppState& app, const std::optional<WindowFrame>& present);

}  // namespace velto::window_state
