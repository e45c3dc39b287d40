/*
 * Runs each HTTP request on a libcurl handle of its own and offers a few helpers for addresses and
 * status codes. `send` turns the request's fields into handle options and blocks until the
 * transfer ends. Meanwhile curl calls back into `on_header` and `on_body`, which fill the
 * `Response` in `send`'s frame or pass the body on to the request's `on_chunk`. The handle is
 * destroyed afterwards, so no connection is reused between calls. The helpers only work on their
 * arguments and send nothing.
 */
#include "core/http.h"

#include <algorithm>
#include <mutex>

#include <curl/curl.h>

#include <fmt/format.h>

#include "core/text.h"

namespace velto::http {
namespace {

// Without this, the first `curl_easy_init` would do the global set-up itself, which not every
// libcurl build can do from several threads at once; `call_once` makes concurrent first callers
// wait for one set-up.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// 16 << 20 is 16777216 bytes (16 MiB). It bounds only the memory reserved ahead: a longer body
// still arrives whole, growing the string as it is appended.
constexpr curl_off_t kReserveLimit = 16 << 20;

// The pointers lead to objects that live in `send`'s frame or are borrowed by it, so a sink is
// valid only while that call runs.
struct BodySink {
  const Request* req;
  Response* resp;
  CURL* curl;
};

// curl takes any result other than `size * n` as a write failure and ends the transfer; returning
// 0 is how a false from `on_chunk` stops it.
size_t on_body(char* p, size_t size, size_t n, void* ud) {
  auto* sink = static_cast<BodySink*>(ud);
  if (!sink->req->on_chunk) {
    std::string& body = sink->resp->body;
    // The body is empty only before the first piece, so the length is looked up once and not for
    // each piece.
    if (body.empty()) {
      // Room for the announced length at once (bounded: the header is the peer's word), so
      // a large answer is not copied again each time the buffer doubles.
      curl_off_t length = -1;
      // curl reports -1 when the peer announced no length, and then nothing is reserved.
      if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
        body.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, kReserveLimit)));
    }
    body.append(p, size * n);
    return size * n;
  }
  // `send` stores the status only after the transfer, so it is fetched here for the callback to
  // see it with the first chunk.
  curl_easy_getinfo(sink->curl, CURLINFO_RESPONSE_CODE, &sink->resp->status);
  return sink->req->on_chunk(*sink->resp, std::string_view(p, size * n)) ? size * n : 0;
}

// curl passes one whole header line per call, line end included. The split is at the first colon,
// so colons inside a value stay in it; the blank line that closes the headers has none and is
// skipped.
size_t on_header(char* p, size_t size, size_t n, void* ud) {
  auto* headers = static_cast<std::vector<std::pair<std::string, std::string>>*>(ud);
  std::string_view line(p, size * n);
  // A followed redirect starts a new response as well, so only the last answer's headers remain.
  if (text::starts_with(line, "HTTP/")) headers->clear();  // a new response (after 100-continue)
  auto colon = line.find(':');
  if (colon != std::string_view::npos)
    headers->emplace_back(text::ascii_lower(line.substr(0, colon)), text::trim(line.substr(colon + 1)));
  return size * n;
}

}  // namespace

std::optional<std::string> Response::header(std::string_view name) const {
  // The comparison is exact and the stored names are lower-cased, so asking for "Content-Type"
  // finds nothing while "content-type" does.
  for (const auto& [k, v] : headers)
    if (k == name) return v;
  return std::nullopt;
}

Response send(const Request& req) {
  global_init();
  CURL* curl = curl_easy_init();
  if (!curl) throw TransportError("could not create an HTTP handle", false);
  Response resp;
  curl_slist* list = nullptr;
  for (const auto& [k, v] : req.headers) list = curl_slist_append(list, (k + ": " + v).c_str());
  // curl adds "Expect: 100-continue" to larger bodies; peers do not need it.
  list = curl_slist_append(list, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  // This sets only the verb text; how curl treats the bodies is decided by the options below.
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  // With the verb alone curl would wait for the body that a HEAD answer announces but never sends.
  if (req.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
  if (req.body) {
    // curl keeps this pointer without copying, which works because `req` outlives the blocking
    // transfer. The explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body->size()));
  }
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, req.follow_redirects ? 1L : 0L);
  // Keeps curl from using signals for its time limits, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  if (req.carries_secret) curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  if (!req.ca_file.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, req.ca_file.c_str());
  if (req.timeout) curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(req.timeout->count()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  BodySink sink{&req, &resp, curl};
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &resp.headers);
  // curl writes its detailed message here. The buffer must last as long as the handle, and it can
  // stay empty, hence the fallback to `curl_easy_strerror` below.
  char errbuf[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &resp.status);
  // The handle refers to the header list without copying it, so the list may be freed only after
  // the transfer. Both are released before the throw below, so a failure leaks neither.
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  if (rc != CURLE_OK) {
    std::string what = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    throw TransportError(what, rc == CURLE_OPERATION_TIMEDOUT);
  }
  return resp;
}

std::string check_update_address(const std::string& url) {
  CURLU* h = curl_url();
  if (!h) return "cannot parse addresses";
  std::string why;
  // With no flags set, an address without a scheme is a parse error; curl does not guess one.
  if (CURLUcode rc = curl_url_set(h, CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    why = fmt::format("{} ({})", curl_url_strerror(rc), url);
  } else {
    char* scheme = nullptr;
    char* host = nullptr;
    curl_url_get(h, CURLUPART_SCHEME, &scheme, 0);
    curl_url_get(h, CURLUPART_HOST, &host, 0);
    std::string s = scheme ? text::ascii_lower(scheme) : "", hst = host ? text::ascii_lower(host) : "";
    bool loopback = hst == "127.0.0.1" || hst == "[::1]" || hst == "localhost";
    if (!(s == "https" || (s == "http" && loopback)))
      why = fmt::format("only https addresses are accepted ({})", url);
    // The strings from `curl_url_get` belong to the caller.
    curl_free(scheme);
    curl_free(host);
  }
  curl_url_cleanup(h);
  return why;
}

// Works byte by byte and also encodes "/", so a path must be encoded one component at a time: "a
// b/é" in UTF-8 gives "a%20b%2F%C3%A9".
std::string url_encode(std::string_view t) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The bytes must be unsigned: a negative `char` would be invalid for `isalnum` and would index
  // `hex` out of range.
  for (unsigned char c : t) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// The views returned point at string literals, so they stay valid for the whole run.
std::optional<std::string_view> reason_phrase(long status) {
  static const std::pair<long, const char*> phrases[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {102, "Processing"}, {200, "OK"}, {201, "Created"},
      {202, "Accepted"}, {203, "Non Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"},
      {206, "Partial Content"}, {207, "Multi-Status"}, {208, "Already Reported"}, {226, "IM Used"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Payload Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {418, "I'm a teapot"}, {421, "Misdirected Request"}, {422, "Unprocessable Entity"}, {423, "Locked"},
      {424, "Failed Dependency"}, {426, "Upgrade Required"}, {428, "Precondition Required"},
      {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {506, "Variant Also Negotiates"}, {507, "Insufficient Storage"},
      {508, "Loop Detected"}, {510, "Not Extended"}, {511, "Network Authentication Required"}};
  for (auto& [code, phrase] : phrases)
    if (code == status) return std::string_view(phrase);
  return std::nullopt;
}

}  // namespace velto::http
