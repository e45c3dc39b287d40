// AI model provider records: their JSON form and their normalisation.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace velto::ai_models {

enum class AiModelProviderKind { OpenAi, Anthropic, OpenAiCompatible, Ollama, LmStudio, OpenRouter, Gemini };
enum class AiModelApiKeyStorage { None, Env, LocalFile };

struct AiModelCapabilities {
  bool streaming = false;
  bool tools = false;
  bool vision = false;
  bool json_mode = false;
  bool reasoning = false;
};

struct AiModelDefinition {
  std::string id;
  std::optional<std::string> display_name;
  std::optional<std::uint32_t> context_window;
  std::optional<std::uint32_t> max_output_tokens;
  AiModelCapabilities capabilities;
};

struct AiModelProvider {
  std::string id;
  std::string name;
  AiModelProviderKind kind = AiModelProviderKind::OpenAi;
  std::optional<std::string> base_url;
  std::optional<AiModelApiKeyStorage> api_key_storage;
  std::optional<std::string> api_key_env_var;
  std::optional<std::map<std::string, std::string>> headers;
  std::vector<AiModelDefinition> models;
};

// JSON names of the enumerations ("open_ai", ..., "local_file").
std::string_view kind_name(AiModelProviderKind kind);
std::string_view storage_name(AiModelApiKeyStorage storage);

// Readers accept the object or the positional array form; they throw json::DecodeError.
AiModelProviderKind kind_from_json(const json::Json& v);
AiModelApiKeyStorage storage_from_json(const json::Json& v);
AiModelCapabilities capabilities_from_json(const json::Json& v);
AiModelDefinition model_from_json(const json::Json& v);
AiModelProvider provider_from_json(const json::Json& v);
// Writers give every key in table order, null for absent values.
json::Json to_json(const AiModelCapabilities& c);
json::Json to_json(const AiModelDefinition& m);
json::Json to_json(const AiModelProvider& p);

// The trimmed, lower-cased, cleaned provider; nothing when it is unusable (blank id or
// name, or no model left).
std::optional<AiModelProvider> normalize_ai_model_provider(AiModelProvider provider);

}  // namespace velto::ai_models
