/*
 * Turns provider records from JSON into C++ values and back, and cleans them. Reading goes from
 * the outside in: the provider reader calls the model reader for each entry, which calls the
 * capabilities reader, and a wrong shape ends the whole read with an exception. Writing mirrors
 * that nesting. Reading keeps text as it came; trimming and the rejection of unusable records
 * belong to the normalising step, which works on its own copy and has to be called separately.
 */
#include "ai_models/provider.h"

#include <fmt/format.h>

#include "core/text.h"

namespace velto::ai_models {
using json::Json;

namespace {
// Position is the link to the enum: entry i is the JSON name of the enumerator with value i, for
// reading and for writing. Reordering or inserting on one side only would silently change what a
// name means.
constexpr std::string_view kKinds[] = {"open_ai", "anthropic", "open_ai_compatible", "ollama",
                                       "lm_studio", "open_router", "gemini"};
constexpr std::string_view kStorages[] = {"none", "env", "local_file"};

// N comes from the array argument, so one template serves both name tables. Matching is exact,
// with no trimming or change of case.
template <std::size_t N>
std::size_t variant_index(const Json& v, const std::string_view (&names)[N]) {
  auto s = json::as_string(v);
  for (std::size_t i = 0; i < N; ++i)
    if (names[i] == s) return i;
  std::string expected;
  for (std::size_t i = 0; i < N; ++i) {
    // The last name is preceded by " or " and the middle ones by ", ", so the storages read: none,
    // env or local_file, each in backquotes.
    if (i) expected += i + 1 == N ? " or " : ", ";
    expected += fmt::format("`{}`", names[i]);
  }
  throw json::DecodeError(fmt::format("unknown variant `{}`, expected one of {}", s, expected));
}
}  // namespace

std::string_view kind_name(AiModelProviderKind k) { return kKinds[static_cast<int>(k)]; }
std::string_view storage_name(AiModelApiKeyStorage s) { return kStorages[static_cast<int>(s)]; }

AiModelProviderKind kind_from_json(const Json& v) {
  return static_cast<AiModelProviderKind>(variant_index(v, kKinds));
}
AiModelApiKeyStorage storage_from_json(const Json& v) {
  return static_cast<AiModelApiKeyStorage>(variant_index(v, kStorages));
}

AiModelCapabilities capabilities_from_json(const Json& v) {
  json::RecordReader r(v, "AiModelCapabilities", {"streaming", "tools", "vision", "json_mode", "reasoning"});
  // The values fill the struct in its declaration order; all are bool, so a swapped pair would
  // still compile.
  return {r.req_bool("streaming"), r.req_bool("tools"), r.req_bool("vision"), r.req_bool("json_mode"),
          r.req_bool("reasoning")};
}

AiModelDefinition model_from_json(const Json& v) {
  json::RecordReader r(v, "AiModelDefinition",
                       {"id", "display_name", "context_window", "max_output_tokens", "capabilities"});
  AiModelDefinition m;
  m.id = r.req_string("id");
  m.display_name = r.opt_string("display_name");
  m.context_window = r.opt_u32("context_window");
  m.max_output_tokens = r.opt_u32("max_output_tokens");
  m.capabilities = capabilities_from_json(r.require("capabilities"));
  return m;
}

AiModelProvider provider_from_json(const Json& v) {
  json::RecordReader r(v, "AiModelProvider",
                       {"id", "name", "kind", "base_url", "api_key_storage", "api_key_env_var", "headers", "models"});
  AiModelProvider p;
  p.id = r.req_string("id");
  p.name = r.req_string("name");
  p.kind = kind_from_json(r.require("kind"));
  p.base_url = r.opt_string("base_url");
  // An absent storage stays unset here; normalize_ai_model_provider chooses one later.
  if (auto* s = r.get("api_key_storage")) p.api_key_storage = storage_from_json(*s);
  p.api_key_env_var = r.opt_string("api_key_env_var");
  if (auto* h = r.get("headers")) {
    if (!h->is_object()) json::type_mismatch(*h, "a map");
    std::map<std::string, std::string> headers;
    for (auto it = h->begin(); it != h->end(); ++it) headers[it.key()] = json::as_string(it.value());
    p.headers = std::move(headers);
  }
  const Json& models = r.require("models");
  if (!models.is_array()) json::type_mismatch(models, "a sequence");
  for (const auto& m : models) p.models.push_back(model_from_json(m));
  return p;
}

Json to_json(const AiModelCapabilities& c) {
  Json j = Json::object();
  j["streaming"] = c.streaming;
  j["tools"] = c.tools;
  j["vision"] = c.vision;
  j["json_mode"] = c.json_mode;
  j["reasoning"] = c.reasoning;
  return j;
}

Json to_json(const AiModelDefinition& m) {
  Json j = Json::object();
  j["id"] = m.id;
  j["display_name"] = json::opt(m.display_name);
  j["context_window"] = json::opt(m.context_window);
  j["max_output_tokens"] = json::opt(m.max_output_tokens);
  j["capabilities"] = to_json(m.capabilities);
  return j;
}

Json to_json(const AiModelProvider& p) {
  Json j = Json::object();
  j["id"] = p.id;
  j["name"] = p.name;
  j["kind"] = kind_name(p.kind);
  j["base_url"] = json::opt(p.base_url);
  j["api_key_storage"] = p.api_key_storage ? Json(storage_name(*p.api_key_storage)) : Json(nullptr);
  j["api_key_env_var"] = json::opt(p.api_key_env_var);
  // Absent headers are written as null and an empty map as {}, so the two stay apart.
  if (p.headers) {
    Json h = Json::object();
    for (const auto& [k, v] : *p.headers) h[k] = v;  // std::map: ascending byte order
    j["headers"] = h;
  } else {
    j["headers"] = nullptr;
  }
  Json models = Json::array();
  for (const auto& m : p.models) models.push_back(to_json(m));
  j["models"] = models;
  return j;
}

std::optional<AiModelProvider> normalize_ai_model_provider(AiModelProvider p) {
  p.id = text::ascii_lower(text::trim(p.id));
  p.name = text::trim(p.name);
  p.base_url = text::normalize_optional_string(p.base_url);
  p.api_key_env_var = text::normalize_optional_string(p.api_key_env_var);
  // Needs the variable name cleaned just above. Unset or Env storage follows that name: Env when
  // there is one, None when there is not. An explicit None or LocalFile stays, even when a name is
  // given.
  if (!p.api_key_storage || *p.api_key_storage == AiModelApiKeyStorage::Env)
    p.api_key_storage = p.api_key_env_var ? AiModelApiKeyStorage::Env : AiModelApiKeyStorage::None;
  std::vector<AiModelDefinition> models;
  for (auto& m : p.models) {
    m.id = text::trim(m.id);
    m.display_name = text::normalize_optional_string(m.display_name);
    // Drops only the model with a blank id; the others keep their order, and equal ids are not
    // merged.
    if (!m.id.empty()) models.push_back(std::move(m));
  }
  p.models = std::move(models);
  if (p.id.empty() || p.name.empty() || p.models.empty()) return std::nullopt;
  return p;
}

}  // namespace velto::ai_models
