/*
 * Sends one prompt to an AI provider over HTTP and returns the assistant's text. Both the event
 * run and the provider test go through send_model_message, which settles the base URL, builds an
 * Anthropic or an OpenAI style body and picks the text out of the answer. Between those steps
 * send_json_request finds the key, sets the headers and turns transport, status and parse failures
 * into CommandError. The answer arrives whole, so an event run has a single text delta. Shared
 * state is the catalogue, parsed once, and a timeout override behind a mutex.
 */
#include "ai_models/chat.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "ai_models/keychain.h"
#include "core/error.h"
#include "core/http.h"
#include "core/ids.h"
#include "core/text.h"

namespace velto::ai_models {
using json::Json;

namespace {

// The built-in catalogue; the front-end keeps an identical copy for its settings screen.
constexpr std::string_view kCatalog = R"([
{"kind":"ollama","name":"Ollama","label_key":"settings.aiProviders.kind.ollama","base_url":"http://localhost:11434/v1","runtime_base_url":"http://localhost:11434/v1","default_model_id":"llama3.2","api_key_storage":"none","api_key_env_var":null,"local":true},
{"kind":"lm_studio","name":"LM Studio","label_key":"settings.aiProviders.kind.lmStudio","base_url":"http://127.0.0.1:1234/v1","runtime_base_url":"http://127.0.0.1:1234/v1","default_model_id":"llama3.2","api_key_storage":"none","api_key_env_var":null,"local":true},
{"kind":"open_ai","name":"OpenAI","label_key":"settings.aiProviders.kind.openAi","base_url":"https://api.openai.com/v1","runtime_base_url":"https://api.openai.com/v1","default_model_id":"gpt-4.1-mini","api_key_storage":"local_file","api_key_env_var":"OPENAI_API_KEY","local":false},
{"kind":"anthropic","name":"Anthropic","label_key":"settings.aiProviders.kind.anthropic","base_url":"https://api.anthropic.com/v1","runtime_base_url":"https://api.anthropic.com/v1","default_model_id":"claude-3-5-sonnet-latest","api_key_storage":"local_file","api_key_env_var":"ANTHROPIC_API_KEY","local":false},
{"kind":"gemini","name":"Gemini","label_key":"settings.aiProviders.kind.gemini","base_url":"https://generativelanguage.googleapis.com/v1beta/openai","runtime_base_url":"https://generativelanguage.googleapis.com/v1beta/openai","default_model_id":"gemini-2.5-flash","api_key_storage":"local_file","api_key_env_var":"GEMINI_API_KEY","local":false},
{"kind":"open_router","name":"OpenRouter","label_key":"settings.aiProviders.kind.openRouter","base_url":"https://openrouter.ai/api/v1","runtime_base_url":"https://openrouter.ai/api/v1","default_model_id":"openai/gpt-4.1-mini","api_key_storage":"local_file","api_key_env_var":"OPENROUTER_API_KEY","local":false},
{"kind":"open_ai_compatible","name":"Custom provider","label_key":"settings.aiProviders.kind.compatible","base_url":"https://api.example.com/v1","runtime_base_url":null,"default_model_id":"gpt-4.1-mini","api_key_storage":"local_file","api_key_env_var":"OPENAI_API_KEY","local":false}
])";

// Holds what the request path needs from a catalogue row. An empty URL means the kind has no
// default server, as with open_ai_compatible.
struct CatalogEntry {
  AiModelProviderKind kind;
  std::optional<std::string> runtime_base_url;
};

const std::vector<CatalogEntry>& catalog() {
  // The first call parses the text and later ones reuse the result; the language makes this
  // initialisation safe when threads race for it.
  static const std::vector<CatalogEntry> entries = [] {
    std::vector<CatalogEntry> out;
    for (const auto& row : json::parse(kCatalog)) {
      json::RecordReader r(row, "AiModelProviderCatalogEntry", {"kind", "runtime_base_url"});
      out.push_back({kind_from_json(r.require("kind")), r.opt_string("runtime_base_url")});
    }
    return out;
  }();
  return entries;
}

// Guards timeout_override, which may be set while another thread starts a request.
std::mutex timeout_mu;
std::optional<std::chrono::milliseconds> timeout_override;

bool blank(const std::optional<std::string>& s) { return !s || text::trim(*s).empty(); }

// "http://host:port/..." -> "host" (brackets of an IPv6 address kept off).
std::string url_host(std::string_view url) {
  // Without a scheme the host is empty, which does not count as loopback, so a key is refused for
  // such a URL.
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  auto rest = url.substr(scheme_end + 3);
  // The path, query and fragment go first, so that an "@" or ":" inside them is not taken for part
  // of the host.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Whatever stands before the last "@" is user information and not the host: "user@host:8080"
  // gives "host".
  if (auto at = rest.rfind('@'); at != std::string_view::npos) rest = rest.substr(at + 1);
  // An IPv6 address has colons of its own, so it is cut at the bracket and not at the port:
  // "[::1]:8080" gives "::1".
  if (!rest.empty() && rest.front() == '[') return text::ascii_lower(rest.substr(1, rest.find(']') - 1));
  return text::ascii_lower(rest.substr(0, rest.find(':')));
}

// The length test for ".localhost", which has 10 characters, demands a label before the dot and
// keeps size() - 10 from wrapping around on shorter names.
bool is_loopback_host(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0 ||
         (host.size() > 10 && host.compare(host.size() - 10, 10, ".localhost") == 0);
}

// The explicit length 3 is needed because the set contains a NUL, which would otherwise end the
// literal after two characters.
bool has_line_break(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// An override that is not blank wins over the stored setting. Nothing returned means the request
// goes out without a key, while a key that is configured but cannot be found throws. A missing
// storage setting counts as None.
std::optional<std::string> resolve_key(const AiModelStreamRequest& request) {
  if (!blank(request.api_key_override)) return text::trim(*request.api_key_override);
  const auto& p = request.provider;
  auto storage = p.api_key_storage.value_or(AiModelApiKeyStorage::None);
  if (storage == AiModelApiKeyStorage::None) return std::nullopt;
  if (storage == AiModelApiKeyStorage::Env) {
    if (blank(p.api_key_env_var)) return std::nullopt;
    auto name = text::trim(*p.api_key_env_var);
    const char* v = std::getenv(name.c_str());
    // A value that is not valid UTF-8 is reported like an unset variable.
    if (!v || !text::is_valid_utf8(v))
      throw CommandError(fmt::format("Environment variable {} is not set for this AI provider.", name));
    return std::string(v);
  }
  auto key = keychain::load(p.id);
  if (!key) throw CommandError(fmt::format("No saved API key for {}.", p.name));
  return key;
}

std::string cut_body(const std::string& body) {
  if (body.size() <= 600) return body;
  // Steps back while the first byte to be dropped is a UTF-8 continuation byte, so no character is
  // split. With a two-byte character at offsets 599 and 600, end moves to 599 and the whole
  // character goes. Reading body[600] is in range because shorter bodies have returned already.
  std::size_t end = 600;
  while (end > 0 && (static_cast<unsigned char>(body[end]) & 0xC0) == 0x80) --end;
  return body.substr(0, end) + "...";
}

}  // namespace

AiModelStreamRequest read_ai_model_stream_request(const Json& v) {
  json::RecordReader r(v, "AiModelStreamRequest",
                       {"provider", "model_id", "message", "system_prompt", "api_key_override", "event_name"});
  AiModelStreamRequest req;
  req.provider = provider_from_json(r.require("provider"));
  req.model_id = r.req_string("model_id");
  req.message = r.req_string("message");
  req.system_prompt = r.opt_string("system_prompt");
  req.api_key_override = r.opt_string("api_key_override");
  req.event_name = r.opt_string("event_name");
  return req;
}

AiModelProviderTestRequest read_ai_model_provider_test_request(const Json& v) {
  json::RecordReader r(v, "AiModelProviderTestRequest", {"provider", "model_id", "api_key_override"});
  return {provider_from_json(r.require("provider")), r.req_string("model_id"), r.opt_string("api_key_override")};
}

// An empty result stands both for a kind without a row and for a row whose URL is null; the caller
// treats them alike.
std::optional<std::string> catalog_runtime_base_url(AiModelProviderKind kind) {
  for (const auto& e : catalog())
    if (e.kind == kind) return e.runtime_base_url;
  return std::nullopt;
}

std::string normalized_base_url(const AiModelProvider& provider) {
  std::string base;
  if (!blank(provider.base_url))
    base = text::trim(*provider.base_url);
  else
    base = catalog_runtime_base_url(provider.kind).value_or("");
  while (!base.empty() && base.back() == '/') base.pop_back();
  if (base.empty()) throw CommandError("Custom API providers need a base URL.");
  return base;
}

std::chrono::milliseconds provider_request_timeout() {
  std::lock_guard lock(timeout_mu);
  return timeout_override.value_or(std::chrono::seconds(120));
}

void set_provider_request_timeout(std::optional<std::chrono::milliseconds> timeout) {
  std::lock_guard lock(timeout_mu);
  timeout_override = timeout;
}

// Returns the parsed JSON of a 2xx answer and throws CommandError for a refused key or header, a
// transport failure, another status or a body that is not JSON. The key and headers are checked
// before anything is sent.
Json send_json_request(const AiModelStreamRequest& request, const std::string& url, const Json& body) {
  http::Request req;
  req.method = "POST";
  req.url = url;
  req.timeout = provider_request_timeout();
  req.follow_redirects = false;  // a redirect must never carry the key elsewhere
  req.body = json::dump_compact(json::sorted(body));
  req.headers.emplace_back("content-type", "application/json");

  auto key = resolve_key(request);
  const bool anthropic = request.provider.kind == AiModelProviderKind::Anthropic;
  if (key) {
    // A key goes over plain http only to this machine.
    if (text::ascii_lower(url).rfind("https://", 0) != 0 && !is_loopback_host(url_host(url)))
      throw CommandError(fmt::format(
          "AI provider request failed: refusing to send an API key over plain http to {}; use https", url_host(url)));
    // Header lines end at a line break, so a key containing one would spill into a further header.
    if (has_line_break(*key)) throw CommandError("AI provider request failed: the API key holds a line break");
    if (anthropic)
      req.headers.emplace_back("x-api-key", *key);
    else
      req.headers.emplace_back("authorization", "Bearer " + *key);
  }
  // Sent with or without a key, as the Anthropic API expects a version on its requests.
  if (anthropic) req.headers.emplace_back("anthropic-version", "2023-06-01");
  if (request.provider.headers) {
    for (const auto& [name, value] : *request.provider.headers) {
      // Any spelling of "authorization" is skipped, so a configured header cannot compete with the
      // key set above. This comes before the checks below, so a value of nothing but white space
      // is passed over and not reported.
      if (text::ascii_lower(name) == "authorization" || text::trim(value).empty()) continue;
      if (has_line_break(name) || has_line_break(value) || name.empty() ||
          name.find_first_of(" :\t") != std::string::npos)
        throw CommandError(fmt::format("AI provider request failed: invalid HTTP header name or value for \"{}\"",
                                       text::utf8_lossy(text::replace_all(text::replace_all(name, "\r", "\\r"), "\n", "\\n"))));
      req.headers.emplace_back(name, value);
    }
  }

  http::Response resp;
  try {
    resp = http::send(req);
  } catch (const http::TransportError& e) {
    throw CommandError(fmt::format("AI provider request failed: {}", e.what()));
  }
  // Made valid UTF-8 first, because both the JSON parser and the cutting of error bodies rely on
  // it.
  auto text_body = text::utf8_lossy(resp.body);
  // Redirects are not followed, so a 3xx answer falls through to the error below with its status
  // and body.
  if (resp.status >= 200 && resp.status <= 299) {
    try {
      return json::parse(text_body);
    } catch (const std::exception& e) {
      throw CommandError(fmt::format("Failed to parse AI provider response: {}", e.what()));
    }
  }
  throw CommandError(fmt::format("AI provider returned {}: {}", status_text(resp.status), cut_body(text_body)));
}

std::string send_model_message(const AiModelStreamRequest& request) {
  // Settled first, so a missing URL is reported before any key is looked up.
  auto base = normalized_base_url(request.provider);
  std::optional<std::string> system;
  if (!blank(request.system_prompt)) system = text::trim(*request.system_prompt);
  if (request.provider.kind == AiModelProviderKind::Anthropic) {
    // The Messages API requires a limit, so 4096 applies unless the model's entry has its own. The
    // search ends at the first matching id, even when that entry sets none.
    std::uint32_t max_tokens = 4096;
    for (const auto& m : request.provider.models)
      if (m.id == request.model_id) {
        if (m.max_output_tokens) max_tokens = *m.max_output_tokens;
        break;
      }
    Json body = {{"max_tokens", max_tokens},
                 {"messages", Json::array({{{"content", request.message}, {"role", "user"}}})},
                 {"model", request.model_id}};
    // This API takes the system prompt as a field of its own and not as a message.
    if (system) body["system"] = *system;
    auto answer = send_json_request(request, base + "/messages", body);
    // The answer may come in several blocks. Their texts are joined without a separator, "Hel" and
    // "lo" giving "Hello", and blocks without text are passed over.
    std::string joined;
    if (answer.is_object() && answer.contains("content") && answer["content"].is_array())
      for (const auto& block : answer["content"])
        if (block.is_object() && block.contains("text") && block["text"].is_string())
          joined += block["text"].get<std::string>();
    if (text::trim(joined).empty()) throw CommandError("Anthropic response did not include assistant text.");
    return joined;
  }
  Json messages = Json::array();
  // In the chat completions format the system prompt is a message and has to precede the user's.
  if (system) messages.push_back({{"content", *system}, {"role", "system"}});
  messages.push_back({{"content", request.message}, {"role", "user"}});
  // Streaming is switched off because send_json_request parses the body as one JSON value.
  Json body = {{"messages", messages}, {"model", request.model_id}, {"stream", false}};
  auto answer = send_json_request(request, base + "/chat/completions", body);
  // Points into answer, which must stay alive and unchanged while it is used. It remains null when
  // any level is missing or has another type; choices after the first are ignored.
  const Json* content = nullptr;
  if (answer.is_object() && answer.contains("choices") && answer["choices"].is_array() && !answer["choices"].empty()) {
    const auto& first = answer["choices"][0];
    if (first.is_object() && first.contains("message") && first["message"].is_object() &&
        first["message"].contains("content"))
      content = &first["message"]["content"];
  }
  // The order matters: the pointer, then the type, then the text. A null content therefore ends in
  // this error. Trimming serves the test alone, and the text is returned as received.
  if (!content || !content->is_string() || text::trim(content->get<std::string>()).empty())
    throw CommandError("AI provider response did not include assistant text.");
  return content->get<std::string>();
}

// Init goes out before the request, so the listener has an id while it waits. When the request
// throws, neither text nor Done has been sent, and the exception reaches the caller. The answer
// travels through the sink; the returned string is empty.
std::string run_ai_model_stream(const AiModelStreamRequest& request, const ai_stream::EventSink& sink) {
  sink(ai_stream::StreamEvent::init("api-" + ids::uuid_v4()));
  auto answer = send_model_message(request);
  sink(ai_stream::StreamEvent::text_delta(answer));
  sink(ai_stream::StreamEvent::done());
  return "";
}

// Takes the same path as a real message, so it tries the URL, key, headers and model id together.
// The reply is returned and not compared with "OK"; any text that is not blank counts as success.
std::string test_ai_model_provider(const AiModelProviderTestRequest& request) {
  AiModelStreamRequest turn;
  turn.provider = request.provider;
  turn.model_id = request.model_id;
  turn.message = "Reply with exactly OK.";
  turn.system_prompt = "You are testing whether this model endpoint is reachable. Reply with exactly OK.";
  turn.api_key_override = text::normalize_optional_string(request.api_key_override);
  return send_model_message(turn);
}

// A code without a known phrase still gives readable text, with the placeholder after the number.
std::string status_text(long code) {
  return fmt::format("{} {}", code, http::reason_phrase(code).value_or("<unknown status code>"));
}

}  // namespace velto::ai_models
