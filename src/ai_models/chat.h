// One chat turn with a model provider over HTTP: the Anthropic messages interface for
// kind "anthropic", the chat-completions interface for every other kind. One whole
// request per turn (no streamed answer); the turn's events are Init, then TextDelta with
// the whole answer and Done.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "ai_stream/events.h"
#include "ai_models/provider.h"
#include "core/json.h"

namespace velto::ai_models {

struct AiModelStreamRequest {
  AiModelProvider provider;
  std::string model_id;
  std::string message;
  std::optional<std::string> system_prompt;
  std::optional<std::string> api_key_override;
  std::optional<std::string> event_name;
};
AiModelStreamRequest read_ai_model_stream_request(const json::Json& v);  // throws json::DecodeError

struct AiModelProviderTestRequest {
  AiModelProvider provider;
  std::string model_id;
  std::optional<std::string> api_key_override;
};
AiModelProviderTestRequest read_ai_model_provider_test_request(const json::Json& v);

// The catalogue's runtime base address for a kind, if it has one.
std::optional<std::string> catalog_runtime_base_url(AiModelProviderKind kind);

// The base address request paths are appended to ("Custom API providers need a base URL.").
std::string normalized_base_url(const AiModelProvider& provider);
// One POST with key resolution, headers, status and body handling; gives the parsed answer.
json::Json send_json_request(const AiModelStreamRequest& request, const std::string& url, const json::Json& body);
// The answer text of one turn.
std::string send_model_message(const AiModelStreamRequest& request);
// The turn with its events; gives an empty text.
std::string run_ai_model_stream(const AiModelStreamRequest& request, const ai_stream::EventSink& sink);
// The fixed test turn; gives the model's answer.
std::string test_ai_model_provider(const AiModelProviderTestRequest& request);

// The time limit of one provider request: 120 s; tests may shorten it.
std::chrono::milliseconds provider_request_timeout();
void set_provider_request_timeout(std::optional<std::chrono::milliseconds> timeout);

// "404 Not Found"; "<unknown status code>" for a code without a standard phrase.
std::string status_text(long code);

}  // namespace velto::ai_models
