// The event stream of an AI run, shared by the agent runs and the model-provider runs:
// one tagged record per event, its JSON form, and the sink that receives them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"

namespace velto::ai_stream {

using json::Json;

// One event of a run. The common stream of agent runs uses every kind but Result; the
// Claude chat stream uses every kind but Completion.
struct StreamEvent {
  enum class Kind { Init, TextDelta, ThinkingDelta, ToolStart, ToolDone, Result, Error, Completion, Done };
  Kind kind = Kind::Done;
  std::string session_id;  // Init, Result
  std::string text;        // TextDelta, ThinkingDelta, Result
  std::string tool_name;   // ToolStart
  std::string tool_id;     // ToolStart, ToolDone
  std::optional<std::string> input;   // ToolStart; left out when unknown
  std::optional<std::string> output;  // ToolDone; left out when unknown
  std::string message;     // Error
  std::string model;       // Completion
  std::uint64_t duration_ms = 0;  // Completion

  static StreamEvent init(std::string session_id);
  static StreamEvent text_delta(std::string text);
  static StreamEvent thinking_delta(std::string text);
  static StreamEvent tool_start(std::string name, std::string id, std::optional<std::string> input);
  static StreamEvent tool_done(std::string id, std::optional<std::string> output);
  static StreamEvent result(std::string text, std::string session_id);
  static StreamEvent error(std::string message);
  static StreamEvent completion(std::string model, std::uint64_t duration_ms);
  static StreamEvent done();

  // {"kind": ..., fields in declaration order}; absent optionals are left out.
  Json to_json() const;
  bool operator==(const StreamEvent&) const = default;
};
std::string_view kind_name(StreamEvent::Kind kind);

// Receives the events of one run, on the run's thread, one at a time.
using EventSink = std::function<void(StreamEvent)>;

}  // namespace velto::ai_stream
