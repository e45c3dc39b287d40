/*
 * Builds stream events and writes them as JSON. One struct serves every kind: a factory sets
 * `kind` and the fields that kind uses, leaving the others at their defaults, and to_json looks at
 * `kind` again to choose the fields it writes. A new field therefore has to be set in the factory
 * and written in the matching case, or it never reaches the JSON.
 */
#include "ai_stream/events.h"

#include <array>

namespace velto::ai_stream {

StreamEvent StreamEvent::init(std::string session_id) {
  StreamEvent e;
  e.kind = Kind::Init;
  e.session_id = std::move(session_id);
  return e;
}
StreamEvent StreamEvent::text_delta(std::string text) {
  StreamEvent e;
  e.kind = Kind::TextDelta;
  e.text = std::move(text);
  return e;
}
StreamEvent StreamEvent::thinking_delta(std::string text) {
  StreamEvent e;
  e.kind = Kind::ThinkingDelta;
  e.text = std::move(text);
  return e;
}
StreamEvent StreamEvent::tool_start(std::string name, std::string id, std::optional<std::string> input) {
  StreamEvent e;
  e.kind = Kind::ToolStart;
  e.tool_name = std::move(name);
  e.tool_id = std::move(id);
  e.input = std::move(input);
  return e;
}
StreamEvent StreamEvent::tool_done(std::string id, std::optional<std::string> output) {
  StreamEvent e;
  e.kind = Kind::ToolDone;
  e.tool_id = std::move(id);
  e.output = std::move(output);
  return e;
}
StreamEvent StreamEvent::result(std::string text, std::string session_id) {
  StreamEvent e;
  e.kind = Kind::Result;
  e.text = std::move(text);
  e.session_id = std::move(session_id);
  return e;
}
StreamEvent StreamEvent::error(std::string message) {
  StreamEvent e;
  e.kind = Kind::Error;
  e.message = std::move(message);
  return e;
}
StreamEvent StreamEvent::completion(std::string model, std::uint64_t duration_ms) {
  StreamEvent e;
  e.kind = Kind::Completion;
  e.model = std::move(model);
  e.duration_ms = duration_ms;
  return e;
}
// Sets nothing, so it depends on the default of `kind` in the struct; another default there would
// change this event.
StreamEvent StreamEvent::done() { return StreamEvent{}; }

// Indexed by the enumerator's number, so the names must keep the order of Kind, and a tenth kind
// needs an entry here as well.
std::string_view kind_name(StreamEvent::Kind kind) {
  static constexpr std::array<std::string_view, 9> names{
      "Init", "TextDelta", "ThinkingDelta", "ToolStart", "ToolDone", "Result", "Error", "Completion", "Done"};
  return names[static_cast<std::size_t>(kind)];
}

Json StreamEvent::to_json() const {
  Json j = Json::object();
  j["kind"] = std::string(kind_name(kind));
  switch (kind) {
    case Kind::Init: j["session_id"] = session_id; break;
    case Kind::TextDelta:
    case Kind::ThinkingDelta: j["text"] = text; break;
    case Kind::ToolStart:
      j["tool_name"] = tool_name;
      j["tool_id"] = tool_id;
      // An absent input leaves the key out instead of writing null; output below is treated the
      // same way.
      if (input) j["input"] = *input;
      break;
    case Kind::ToolDone:
      j["tool_id"] = tool_id;
      if (output) j["output"] = *output;
      break;
    case Kind::Result:
      j["text"] = text;
      j["session_id"] = session_id;
      break;
    case Kind::Error: j["message"] = message; break;
    case Kind::Completion:
      j["model"] = model;
      j["duration_ms"] = duration_ms;
      break;
    case Kind::Done: break;
  }
  return j;
}

}  // namespace velto::ai_stream
