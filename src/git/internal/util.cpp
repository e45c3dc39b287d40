#include "git/internal/util.h"

#include <charconv>

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"
#include "git/options.h"
#include "git/runner.h"

namespace velto::git::internal {

process::Result run(const std::string& folder, const std::vector<std::string>& args,
                    const RunOptions& options) {
  auto spec = git_command();
  spec.args.insert(spec.args.end(), args.begin(), args.end());
  if (!options.no_cwd) spec.cwd = folder;
  for (const auto& [k, v] : options.env) spec.env_overrides[k] = v;
  spec.stdin_data = options.stdin_data;
  spec.discard_stdout = options.discard_stdout;
  process::Streams streams;
  streams.timeout = options.timeout;
  streams.on_stdout_line = options.on_stdout_line;
  streams.keep_stdout = options.keep_stdout;
  return process::run(spec, streams);
}

std::optional<process::Result> run_log(const std::string& folder, const std::vector<std::string>& args,
                                       const RunOptions& options) {
  process::Result r;
  try {
    r = run(folder, args, options);
  } catch (const process::SpawnError& e) {
    fail("Failed to run git log: {}", spawn_text(e));
  }
  if (!r.success()) {
    auto err = text::utf8_lossy(r.err);
    if (err.find("does not have any commits yet") != std::string::npos) return std::nullopt;
    fail("git log failed: {}", err);
  }
  return r;
}

std::map<std::string, std::string> network_env() {
  return {{"GIT_TERMINAL_PROMPT", "0"}, {"SSH_ASKPASS_REQUIRE", "never"}, {"GCM_INTERACTIVE", "never"}};
}

RunOptions network_run() {
  RunOptions o;
  o.env = network_env();
  o.timeout = std::chrono::duration_cast<std::chrono::milliseconds>(git_options().network_timeout);
  return o;
}

long long network_timeout_seconds() { return git_options().network_timeout.count(); }

std::vector<std::string> lines(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    auto nl = text.find('\n', start);
    std::string_view line = nl == std::string_view::npos ? text.substr(start) : text.substr(start, nl - start);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    out.emplace_back(line);
    if (nl == std::string_view::npos) break;
    start = nl + 1;
  }
  return out;
}

std::string unicode_lower(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(icu::Locale::getRoot());
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
  std::uint32_t n = 0;
  if (text.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

std::string redact_credentials(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (true) {
    auto sep = text.find("://", pos);
    if (sep == std::string_view::npos) break;
    std::size_t auth = sep + 3;
    std::size_t end = auth;
    while (end < text.size()) {
      char c = text[end];
      if (c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\'' || c == '"' || c == '<' ||
          c == '>' || c == '?' || c == '#')
        break;
      ++end;
    }
    out.append(text.substr(pos, auth - pos));
    auto authority = text.substr(auth, end - auth);
    auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      auto userinfo = authority.substr(0, at);
      auto colon = userinfo.find(':');
      if (colon != std::string_view::npos) {
        out.append(userinfo.substr(0, colon));
        out.append(":***");
        out.append(authority.substr(at));
      } else {
        out.append(authority);
      }
    } else {
      out.append(authority);
    }
    pos = end;
  }
  out.append(text.substr(pos));
  return out;
}

std::string literal(std::string_view path) { return ":(literal)" + std::string(path); }

std::string spawn_text(const process::SpawnError& e) { return fs::error_text(e.code); }

std::string trimmed(std::string_view bytes) { return text::trim(text::utf8_lossy(bytes)); }

}  // namespace velto::git::internal
