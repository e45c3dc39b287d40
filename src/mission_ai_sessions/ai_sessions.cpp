/*
 * Finds the logs that coding agents left for one work folder and sums them up as sessions.
 * Candidate files come from two trees under the home folder; each is opened, kept only if the
 * folder recorded inside it lies in the work folder, and turned into a session by build_session().
 * That reading runs in parallel, while filtering, sorting and adding up happen afterwards on the
 * calling thread. Unreadable files, broken lines and logs without a usable timestamp are skipped
 * without an error, so an empty summary can mean either no logs or none that could be read.
 */
#include "mission_ai_sessions/ai_sessions.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "core/parallel.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/time.h"
#include "core/walk.h"

namespace velto::mission_ai_sessions {
using json::Json;
namespace stdfs = std::filesystem;

namespace {

// Caps on distinct file mentions, the first for one session and the second for the summary over
// all sessions.
constexpr std::size_t kSessionMentions = 12;
constexpr std::size_t kSummaryMentions = 24;

// Decodes one code point of valid UTF-8 at `i` (advancing it).
char32_t next_code_point(std::string_view s, std::size_t& i) {
  // The lead byte gives the length and the first bits; each following byte adds six. For C3 A9,
  // 0xC3 & 0x1F is 3, shifted by six is 0xC0, and the low bits 0x29 make U+00E9. The bound in the
  // loop prevents reading past the end, but i may still end beyond s.size(), so callers loop on i
  // < s.size().
  auto c = static_cast<unsigned char>(s[i]);
  int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
  for (int k = 1; k < len && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += len;
  return cp;
}

// The Unicode White_Space set. The zero-width space U+200B is not in it and so does not split a
// token.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Quotes, brackets and separators that surround a path in prose or code. The dot is left out so
// that a leading "./" survives the trimming.
bool trim_char(char c) {
  static constexpr std::string_view set = "\"'(),:;<>[]`{}";
  return set.find(c) != std::string_view::npos;
}

constexpr std::string_view kExtensions[] = {".rs",  ".ts",   ".tsx", ".js",  ".jsx", ".mjs", ".cjs", ".json", ".toml",
                                            ".md",  ".css",  ".html", ".yml", ".yaml", ".sql", ".sh", ".py", ".swift"};

// Keeps a token that looks like a relative path to a source file: "(src/main.rs)," is trimmed to
// "src/main.rs" and accepted. Web addresses, absolute paths, "~" paths and bare file names are
// dropped, and the extension must match in case.
void consider_token(std::string_view token, std::vector<std::string>& out) {
  while (!token.empty() && trim_char(token.front())) token.remove_prefix(1);
  while (!token.empty() && trim_char(token.back())) token.remove_suffix(1);
  if (token.size() < 4 || token.find("://") != std::string_view::npos) return;
  auto rest = token;
  while (text::starts_with(rest, "./")) rest.remove_prefix(2);
  if (rest.empty() || rest.front() == '/' || rest.front() == '~' || rest.size() < 3) return;
  if (rest.find('/') == std::string_view::npos) return;
  bool ext = false;
  for (auto e : kExtensions)
    if (text::ends_with(rest, e)) ext = true;
  // Stores the token, not rest: "./" is skipped for the checks alone, so "./src/a.rs" and
  // "src/a.rs" count as two mentions.
  if (ext) out.emplace_back(token);
}

// Splits on white space and passes each piece to consider_token(). In "see src/a.rs now" the token
// starts at byte 4 and the next space is at byte 12, which gives the 8 bytes of "src/a.rs".
void mentions_in_text(std::string_view s, std::vector<std::string>& out) {
  // Every candidate holds "/" and a "." extension: a text without "/" has none.
  if (s.size() < 4 || s.find('/') == std::string_view::npos) return;
  std::size_t i = 0, start = 0;
  bool in_token = false;
  while (i < s.size()) {
    // Remembered before decoding moves i on, so the token ends before the white space and not
    // after it.
    std::size_t at = i;
    auto byte = static_cast<unsigned char>(s[i]);
    char32_t cp = byte < 0x80 ? (++i, byte) : next_code_point(s, i);
    if (is_white_space(cp)) {
      if (in_token) consider_token(s.substr(start, at - start), out);
      in_token = false;
    } else if (!in_token) {
      in_token = true;
      start = at;
    }
  }
  // A token that runs to the end of the text has no white space after it to close it.
  if (in_token) consider_token(s.substr(start), out);
}

// A missing or non-string member becomes "", which matches none of the type and role names it is
// compared with.
std::string lower_text(const Json* v) { return v && v->is_string() ? text::ascii_lower(v->get<std::string>()) : ""; }

bool ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Logs are read at volume: the plain parser without exceptions, and the Unicode trim only
// when a line starts or ends outside ASCII.
std::optional<Json> parse_line(std::string_view line) {
  while (!line.empty() && ascii_space(line.front())) line.remove_prefix(1);
  while (!line.empty() && ascii_space(line.back())) line.remove_suffix(1);
  // Declared outside the block because line may become a view of it and is still read below.
  std::string trimmed;
  if (!line.empty() && (static_cast<unsigned char>(line.front()) >= 0x80 || static_cast<unsigned char>(line.back()) >= 0x80)) {
    trimmed = text::trim(line);
    line = trimmed;
  }
  if (line.empty()) return std::nullopt;
  // Malformed JSON comes back as a discarded value instead of an exception, so a half-written line
  // costs the caller just that line.
  Json v = Json::parse(line.begin(), line.end(), nullptr, /*allow_exceptions=*/false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

// Calls f for each line, including empty ones and a last line without a newline. A "\r" is removed
// where a "\n" followed it; text that ends in "\n" gives no extra empty line.
template <class F>
void for_each_line(std::string_view text, F&& f) {
  std::size_t i = 0;
  while (i < text.size()) {
    auto nl = text.find('\n', i);
    auto line = nl == std::string_view::npos ? text.substr(i) : text.substr(i, nl - i);
    if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    f(line);
    if (nl == std::string_view::npos) break;
    i = nl + 1;
  }
}

// Keeps first-seen order. The caller owns seen, so passing the same set again removes duplicates
// across several lists, not just within one.
void dedupe_into(std::vector<std::string>& out, const std::vector<std::string>& in, std::set<std::string>& seen,
                 std::size_t cap) {
  for (const auto& m : in) {
    if (out.size() >= cap) return;
    if (seen.insert(m).second) out.push_back(m);
  }
}

// One log to examine: which agent, where, and (for Codex) nothing else known yet.
struct Candidate {
  std::string path;
  bool codex = false;
};

// Reads the log line by line up to its first line that names the session's folder;
// gives the whole text only when that folder lies in the work folder (and the file is
// UTF-8), and the Codex session id when one is given.
std::optional<std::string> read_if_in_folder(const Candidate& c, const std::string& work_folder,
                                             std::optional<std::string>& codex_id) {
  std::ifstream in(c.path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text, line;
  // A cheap text search that spares most lines a JSON parse. It can also hit inside message text,
  // so the parsed members are checked again below.
  const char* needle = c.codex ? "session_meta" : "\"cwd\"";
  bool matched = false;
  while (std::getline(in, line)) {
    // getline drops the newline, and reaching the end of the file here means the last line had
    // none. Adding it back only when it was there keeps the text identical to the file.
    bool last = in.eof();
    text += line;
    if (!last) text += '\n';
    if (line.find(needle) == std::string::npos) continue;
    auto v = parse_line(line);
    if (!v) continue;
    const Json* cwd = nullptr;
    if (c.codex) {
      const Json* type = json::find_member(*v, "type");
      if (!type || !type->is_string() || type->get_ref<const std::string&>() != "session_meta") continue;
      const Json* payload = json::find_member(*v, "payload");
      if (!payload) continue;
      cwd = json::find_member(*payload, "cwd");
      if (!cwd || !cwd->is_string()) continue;
      if (const Json* id = json::find_member(*payload, "id"); id && id->is_string()) codex_id = id->get<std::string>();
    } else {
      cwd = json::find_member(*v, "cwd");
      if (!cwd || !cwd->is_string()) continue;
    }
    // The first usable folder decides. In a log from elsewhere the rest of the file is not read.
    if (!path_begins_with(cwd->get<std::string>(), work_folder)) return std::nullopt;  // stop early
    matched = true;
    break;
  }
  if (!matched) return std::nullopt;
  // The rest in large reads (the head was read line by line to stop early).
  char buf[1 << 16];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) text.append(buf, static_cast<std::size_t>(in.gcount()));
  // A log with invalid bytes is dropped whole, since the code-point decoding of its strings
  // assumes valid UTF-8.
  if (!text::is_valid_utf8(text)) return std::nullopt;
  return text;
}

// Links to folders are followed; one that leads back to a folder on the current path is
// not, so two links to a parent (or any loop) end.
void walk_codex_files(const stdfs::path& folder, std::vector<Candidate>& out) {
  fs::WalkOptions options;
  options.follow_links = true;
  fs::walk(folder.string(), options, [&](const fs::WalkEntry& e) {
    if (e.kind != fs::WalkKind::Folder && stdfs::path(std::string(e.name)).extension() == ".jsonl")
      out.push_back({e.path, true});
    return fs::WalkStep::Continue;
  });
}

}  // namespace

// Compares whole components, so "/work/app2" does not begin with "/work/app", while a folder does
// begin with itself. The size check must come first: std::equal reads as many components from p as
// f has.
bool path_begins_with(const std::string& path, const std::string& folder) {
  auto p = paths::components(path), f = paths::components(folder);
  return f.size() <= p.size() && std::equal(f.begin(), f.end(), p.begin());
}

// Replaces each code point that is not an ASCII letter or digit with one dash, so "/home/é_x"
// becomes "-home---x", with a single dash for the two-byte letter. Different folders can share a
// name ("/a/b" and "/a-b"), so a match is only a hint.
std::string encoded_project_name(const std::string& work_folder) {
  auto s = text::utf8_lossy(work_folder);
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp = next_code_point(s, i);
    bool alnum = (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
    out += alnum ? static_cast<char>(cp) : '-';
  }
  return out;
}


// Nesting deeper than this is not followed (a hostile log cannot exhaust the stack).
constexpr int kMaxDepth = 256;

void visit_values_at(const Json& v, std::uint64_t& counter, int depth);
void collect_at(const Json& v, std::vector<std::string>& out, int depth);

void visit_values(const Json& v, std::uint64_t& counter) { visit_values_at(v, counter, 0); }

// Counts objects at any level whose type contains one of the three names, in any case. An object
// adds at most one, and nested matches count separately. The root has depth 0, so levels up to 256
// are visited.
void visit_values_at(const Json& v, std::uint64_t& counter, int depth) {
  if (depth > kMaxDepth) return;
  if (v.is_object()) {
    auto t = lower_text(json::find_member(v, "type"));
    if (t.find("tool_use") != std::string::npos || t.find("tool_call") != std::string::npos ||
        t.find("function_call") != std::string::npos)
      ++counter;
    for (auto it = v.begin(); it != v.end(); ++it) visit_values_at(*it, counter, depth + 1);
  } else if (v.is_array()) {
    for (const auto& child : v) visit_values_at(child, counter, depth + 1);
  }
}

// Searches string values at every level, but not member names. Duplicates stay in the output;
// build_session() removes them.
void collect_file_mentions_from_value(const Json& v, std::vector<std::string>& out) { collect_at(v, out, 0); }

void collect_at(const Json& v, std::vector<std::string>& out, int depth) {
  if (depth > kMaxDepth) return;
  if (v.is_string()) {
    mentions_in_text(v.get_ref<const std::string&>(), out);
  } else if (v.is_array()) {
    for (const auto& child : v) collect_at(child, out, depth + 1);
  } else if (v.is_object()) {
    // Member values in ascending byte order of their keys.
    std::vector<std::pair<const std::string*, const Json*>> members;
    // The order matters because the mention list is cut at a cap later: sorting by key makes the
    // surviving paths independent of how the object stores its members.
    members.reserve(v.size());
    for (auto it = v.begin(); it != v.end(); ++it) members.emplace_back(&it.key(), &it.value());
    std::sort(members.begin(), members.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
    for (const auto& m : members) collect_at(*m.second, out, depth + 1);
  }
}

// Makes one pass over the log. Every parsed line feeds the tool count and the mentions, even
// without a timestamp or a role.
std::optional<AiSession> build_session(const std::string& session_id, const std::string& agent, std::string_view text) {
  std::optional<std::int64_t> start, last;
  std::uint64_t prompts = 0, assistants = 0, tools = 0;
  std::vector<std::string> mentions;
  for_each_line(text, [&](std::string_view line) {
    auto v = parse_line(line);
    if (!v) return;
    if (const Json* ts = json::find_member(*v, "timestamp"); ts && ts->is_string())
      if (auto ns = time::parse_rfc3339_ns(ts->get_ref<const std::string&>())) {
        // The first and last readable timestamps in file order, not the smallest and largest.
        if (!start) start = ns;
        last = ns;
      }
    auto kind = lower_text(json::find_member(*v, "type"));
    const Json* payload = json::find_member(*v, "payload");
    // Some logs wrap the message in a payload. The role is looked up in the body first, then on
    // the line itself, then in the body's message member.
    const Json& body = payload ? *payload : *v;
    const Json* role_v = json::find_member(body, "role");
    if (!role_v) role_v = json::find_member(*v, "role");
    if (!role_v)
      if (const Json* msg = json::find_member(body, "message")) role_v = json::find_member(*msg, "role");
    auto role = lower_text(role_v);
    // A line counts once at most, and the user test comes first. Either the role or the line's
    // type is enough.
    if (role == "user" || kind == "user" || kind.find("user_message") != std::string::npos)
      ++prompts;
    else if (role == "assistant" || kind == "assistant" || kind.find("agent_message") != std::string::npos ||
             kind.find("assistant_message") != std::string::npos)
      ++assistants;
    visit_values(*v, tools);
    collect_file_mentions_from_value(*v, mentions);
  });
  // Without a single readable timestamp there is no session. start and last are set together, so
  // last holds a value from here on.
  if (!start) return std::nullopt;
  // Lines may be out of order: a start at second 5 and a last stamp at second 2 give an end at
  // second 5 and a duration of 0 instead of a negative one.
  std::int64_t end = std::max(*start, *last);
  AiSession s;
  s.session_id = session_id;
  s.agent = agent;
  s.started_at = time::format_instant(*start);
  s.ended_at = time::format_instant(end);
  // Nanoseconds to whole seconds, rounded down: 1.9 s counts as 1.
  s.duration_seconds = (end - *start) / 1000000000;
  s.prompts_count = prompts;
  s.assistant_messages_count = assistants;
  s.tool_calls_count = tools;
  std::set<std::string> seen;
  dedupe_into(s.file_mentions, mentions, seen, kSessionMentions);
  return s;
}

AiSessionsSummary ai_sessions_for_path(const std::string& home, const std::string& work_folder,
                                       const std::string& linked_at) {
  std::vector<Candidate> candidates;
  auto encoded = encoded_project_name(work_folder);
  std::error_code ec;
  // The error_code form turns a missing or unreadable folder into "no candidates" instead of an
  // exception.
  stdfs::directory_iterator projects(stdfs::path(home) / ".claude" / "projects", ec);
  if (!ec) {
    for (; projects != stdfs::directory_iterator(); projects.increment(ec)) {
      if (ec) break;
      std::error_code e2;
      if (!projects->is_directory(e2)) continue;
      auto name = text::utf8_lossy(projects->path().filename().string());
      // The added dash lets subfolders through: for "/w/app" the name "-w-app-src" may stand for
      // "/w/app/src". It may also stand for "/w/app-src", which read_if_in_folder() rejects later
      // by the recorded folder.
      if (name != encoded && !text::starts_with(name, encoded + "-")) continue;
      std::error_code e3;
      stdfs::directory_iterator files(projects->path(), e3);
      if (e3) continue;
      for (; files != stdfs::directory_iterator(); files.increment(e3)) {
        if (e3) break;
        if (files->path().extension() == ".jsonl") candidates.push_back({files->path().string(), false});
      }
    }
  }
  // This tree gets no filter by folder name, so each log found there is opened and judged by its
  // content.
  walk_codex_files(stdfs::path(home) / ".codex" / "sessions", candidates);

  // Files are read on several threads; the results keep the scan order.
  std::vector<std::optional<AiSession>> found(candidates.size());
  parallel::parallel_for(candidates.size(), [&](std::size_t i) {
    const auto& c = candidates[i];
    std::optional<std::string> codex_id;
    auto text = read_if_in_folder(c, work_folder, codex_id);
    if (!text) return;
    auto stem = text::utf8_lossy(stdfs::path(c.path).stem().string());
    // The file name without its extension is the session id, unless a codex log named its own.
    found[i] = build_session(c.codex ? codex_id.value_or(stem) : stem, c.codex ? "codex" : "claude-code", *text);
  }, 2);

  std::vector<AiSession> sessions;
  auto link = time::parse_rfc3339_ns(linked_at);
  for (auto& s : found) {
    if (!s) continue;
    // A session that began before the link but ended at or after it is kept. If linked_at cannot
    // be read, nothing is filtered. The dereference relies on parse_rfc3339_ns() accepting what
    // format_instant() wrote.
    if (link && *time::parse_rfc3339_ns(s->ended_at) < *link) continue;
    sessions.push_back(std::move(*s));
  }
  // Newest first, with equal starts left in scan order. The comparison is on text, so it relies on
  // format_instant() giving strings that sort like the times they stand for.
  std::stable_sort(sessions.begin(), sessions.end(),
                   [](const AiSession& a, const AiSession& b) { return a.started_at > b.started_at; });

  AiSessionsSummary sum;
  std::set<std::string> seen;
  for (const auto& s : sessions) {
    // Durations are added per session, so sessions that overlap in time each count in full.
    if (s.duration_seconds >= 1) sum.supervised_seconds += s.duration_seconds;
    sum.prompts_count += s.prompts_count;
    sum.assistant_messages_count += s.assistant_messages_count;
    sum.tool_calls_count += s.tool_calls_count;
    // The newest sessions fill the list first. With 12 distinct paths in each of three sessions,
    // the first two reach the cap of 24 and the third adds none.
    dedupe_into(sum.file_mentions, s.file_mentions, seen, kSummaryMentions);
  }
  // The count and the flag must be taken before the list is moved into the summary.
  sum.sessions_count = sessions.size();
  sum.detected = !sessions.empty();
  sum.sessions = std::move(sessions);
  return sum;
}

Json AiSession::to_json() const {
  return Json{{"sessionId", session_id},
              {"agent", agent},
              {"startedAt", started_at},
              {"endedAt", ended_at},
              {"durationSeconds", duration_seconds},
              {"promptsCount", prompts_count},
              {"assistantMessagesCount", assistant_messages_count},
              {"toolCallsCount", tool_calls_count},
              {"fileMentions", file_mentions}};
}

Json AiSessionsSummary::to_json() const {
  // Starts as an array so that a summary without sessions is written as [] and not as null.
  Json list = Json::array();
  for (const auto& s : sessions) list.push_back(s.to_json());
  return Json{{"detected", detected},
              {"sessionsCount", sessions_count},
              {"supervisedSeconds", supervised_seconds},
              {"promptsCount", prompts_count},
              {"assistantMessagesCount", assistant_messages_count},
              {"toolCallsCount", tool_calls_count},
              {"fileMentions", file_mentions},
              {"sessions", list}};
}

}  // namespace velto::mission_ai_sessions
