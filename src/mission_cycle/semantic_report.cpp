/*
 * Builds, saves and reloads the report on how the received snapshot of a mission version differs
 * from the sent one. A request hashes both texts and returns the saved JSON report when its hash
 * agrees and its kind suits the request. Otherwise the sections are compared, a fallback Markdown
 * is written from the changes, and an agent's text replaces it when one is asked for and succeeds.
 * The result goes to a JSON file, which later requests read back, and to a Markdown file beside
 * it. One templated writer produces both the compact string and the indented file.
 */
#include "mission_cycle/semantic_report.h"

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/crypto.h"
#include "core/fs.h"
#include "core/time.h"
#include "mission_cycle/agent_analysis.h"
#include "mission_cycle/error.h"
#include "mission_cycle/mission_id.h"
#include "mission_cycle/store.h"
#include "mission_cycle/summary.h"

namespace velto::mission_cycle {
namespace {

using json::Json;
using Kind = MissionSemanticChangeKind;

std::string report_json_path(const std::string& vault, std::string_view id, std::uint32_t version) {
  return version_dir(vault, id, version) + "/semantic-report.json";
}

// Whether the saved report's top-level `sourceHash` may be `hash`, read only as far as
// that member: false when it is another text or no text, or when the text ends or breaks
// before it. A report for other snapshots is then made afresh without parsing the
// whole saved one (it holds both snapshots' sections again); a true answer still has
// the whole report parsed and checked.
bool saved_hash_may_match(std::string_view text, std::string_view hash) {
  // A handler for the event parser of nlohmann::json: each callback returns whether to go on, so
  // returning false is how the reading stops early, on a match as well as on a mismatch.
  struct Probe : nlohmann::json_sax<Json> {
    std::string_view hash;
    // The number of open objects and arrays; 1 means directly inside the top-level object.
    int depth = 0;
    // `at_hash` is set when the key just read is the top-level `sourceHash`, so the next event is
    // its value. `match` changes only in the step that ends the reading.
    bool at_hash = false, match = false;

    // A value at the top level's `sourceHash` ends the reading.
    bool value(bool is_hash_text = false, std::string_view v = {}) {
      if (depth == 0) return false;  // the document is not an object
      if (!at_hash) return true;
      match = is_hash_text && v == hash;
      return false;
    }
    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t& v) override { return value(true, v); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override {
      // An object given as the value of `sourceHash` ends the reading without a match; the
      // top-level object and those under other keys are entered.
      if (depth > 0 && at_hash) return value();
      ++depth;
      return true;
    }
    bool key(string_t& k) override {
      // Only depth 1 counts. A change record lies at depth 3 (top object, `changes` array,
      // record), so a key of the same name there is passed over.
      at_hash = depth == 1 && k == "sourceHash";
      return true;
    }
    // Closing the top-level object brings the depth to 0 and ends the reading with no match, since
    // `sourceHash` would have stopped it earlier.
    bool end_object() override { return --depth > 0; }
    bool start_array(std::size_t) override {
      if (depth == 0 || at_hash) return value();
      ++depth;
      return true;
    }
    bool end_array() override {
      --depth;
      return true;
    }
    // Broken text ends the reading quietly instead of throwing, and `match` is still false at that
    // point.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
  } probe;
  probe.hash = hash;
  Json::sax_parse(text.begin(), text.end(), &probe, nlohmann::detail::input_format_t::json, /*strict=*/true,
                  /*ignore_comments=*/false);
  return probe.match;
}

// The saved report when it reads and was made from the snapshots of `hash`.
std::optional<MissionSemanticReport> saved_report(const std::string& path, std::string_view hash) {
  struct stat st{};
  // No file yet is the ordinary case on a first request; a folder or other non-regular entry of
  // that name counts as no report too.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  try {
    std::string text = read_utf8_file(path);
    if (!saved_hash_may_match(text, hash)) return std::nullopt;
    auto saved = read_semantic_report(json::parse(text, {.reject_duplicate_keys = true}));
    // The decoded record decides; the probe before it only spares the full parse when the hash
    // already differs.
    if (saved.sourceHash != hash) return std::nullopt;
    return saved;
  } catch (const std::exception&) {  // an unreadable or broken report is made afresh
    return std::nullopt;
  }
}

// Fills the fixed French template from the changes alone. Modified and added sections are counted
// together, removed ones apart: 2 modified, 1 added and 1 removed give two action lines, with the
// counts 3 and 1. Kept sections call for no action, so a report with nothing else gets the "Aucun
// arbitrage" line.
std::string fallback_markdown(std::string_view id, std::uint32_t version, std::string_view generated_at,
                              const std::vector<MissionSemanticChange>& changes) {
  std::size_t m = 0, r = 0;
  for (const auto& c : changes) {
    if (c.kind == Kind::Modified || c.kind == Kind::Added) ++m;
    if (c.kind == Kind::Removed) ++r;
  }
  std::string actions;
  // The literals are split where an "e" follows an escaped byte: a hex escape takes in every hex
  // digit after it, so "\xA9e" would be read as one value too large for a char.
  if (m > 0)
    actions = fmt::format(
        "- Relire {} section(s) modifi\xC3\xA9" "e(s) ou ajout\xC3\xA9" "e(s) avant de pr\xC3\xA9parer l'it\xC3\xA9ration suivante.", m);
  if (r > 0) {
    if (!actions.empty()) actions += '\n';
    actions += fmt::format(
        "- V\xC3\xA9rifier si {} suppression(s) correspondent \xC3\xA0 un refus client ou \xC3\xA0 une simplification.", r);
  }
  if (actions.empty()) actions = "- Aucun arbitrage majeur d\xC3\xA9tect\xC3\xA9.";
  return fmt::format(
      "# Rapport s\xC3\xA9mantique client\n\nMission `{}` \xC2\xB7 v{} \xC2\xB7 g\xC3\xA9n\xC3\xA9r\xC3\xA9 le {}\n\n"
      "## Ce que le client a gard\xC3\xA9\n{}\n\n## Ce que le client a modifi\xC3\xA9\n{}\n\n"
      "## Ce que le client a ajout\xC3\xA9\n{}\n\n## Ce que le client a retir\xC3\xA9\n{}\n\n"
      "## Actions sugg\xC3\xA9r\xC3\xA9" "es\n{}\n",
      id, version, generated_at, render_change_list(changes, Kind::Kept), render_change_list(changes, Kind::Modified),
      render_change_list(changes, Kind::Added), render_change_list(changes, Kind::Removed), actions);
}

// The record written field by field, compact or in the pretty form of `json::dump_pretty`
// (two-space indentation), into any sink with `raw` and `quoted`.
template <class Out>
void write_report(Out& out, const MissionSemanticReport& r, bool pretty) {
  // In the compact form the line feed and the indents are empty strings, so the same sequence of
  // calls yields both layouts and they cannot drift apart in members or order.
  const std::string_view nl = pretty ? "\n" : "", sep = pretty ? ": " : ":";
  // Writes the separator before a member rather than after it, so `first` must be true for the
  // member right after an opening brace and for no other. The key is put out unescaped, which
  // suits the plain names used here.
  auto key = [&](std::string_view indent, const char* k, bool first) {
    out.raw(first ? "" : ",");
    out.raw(nl);
    out.raw(indent);
    out.raw("\"");
    out.raw(k);
    out.raw("\"");
    out.raw(sep);
  };
  // An absent value is written as null, so the member is there in either case. It is never the
  // first of its object, hence the fixed comma.
  auto opt_text = [&](const char* k, const std::optional<std::string>& v) {
    key(pretty ? "  " : "", k, false);
    if (v) out.quoted(*v);
    else out.raw("null");
  };
  const std::string_view i1 = pretty ? "  " : "", i2 = pretty ? "    " : "", i3 = pretty ? "      " : "";
  out.raw("{");
  key(i1, "missionId", true);
  out.quoted(r.missionId);
  key(i1, "version", false);
  out.raw(std::to_string(r.version));
  key(i1, "generatedAt", false);
  out.quoted(r.generatedAt);
  // The hash comes before the Markdown and the changes, the long members, so saved_hash_may_match
  // can stop after a few short values. Moving it to the end would still work but make the probe
  // read nearly the whole file.
  key(i1, "sourceHash", false);
  out.quoted(r.sourceHash);
  key(i1, "analysisKind", false);
  out.raw(r.analysisKind == MissionSemanticReportKind::Agent ? "\"agent\"" : "\"fallback\"");
  opt_text("agentId", r.agentId);
  opt_text("agentError", r.agentError);
  key(i1, "markdown", false);
  out.quoted(r.markdown);
  key(i1, "changes", false);
  out.raw("[");
  for (std::size_t i = 0; i < r.changes.size(); ++i) {
    const auto& c = r.changes[i];
    out.raw(i ? "," : "");
    out.raw(nl);
    out.raw(i2);
    out.raw("{");
    key(i3, "section", true);
    out.quoted(c.section);
    key(i3, "kind", false);
    out.quoted(to_string(c.kind));
    key(i3, "before", false);
    out.quoted(c.before);
    key(i3, "after", false);
    out.quoted(c.after);
    key(i3, "summary", false);
    out.quoted(c.summary);
    out.raw(nl);
    out.raw(i2);
    out.raw("}");
  }
  // An empty list stays "[]" on one line in the pretty form too; only after at least one record
  // does the closing bracket get its own line.
  if (!r.changes.empty()) {
    out.raw(nl);
    out.raw(i1);
  }
  out.raw("]");
  out.raw(nl);
  out.raw("}");
}

// The sink that gathers the whole text in memory.
struct StringOut {
  std::string text;
  void raw(std::string_view v) { text += v; }
  void quoted(std::string_view v) { json::append_quoted(text, v); }
};

// Written out in pieces: a report holds both snapshots' texts again, and a buffer of its
// whole size would be fresh memory on every request.
struct FileOut {
  int fd;
  std::string buffer;
  // The first failed write. Once it is set nothing more is written, so the caller has to look at
  // it after the last flush.
  std::optional<std::error_code> error;
  // Writes the buffer out once it holds `at_least` bytes. With 1 it drains whatever is left and
  // skips an empty buffer.
  void flush_if(std::size_t at_least) {
    if (buffer.size() < at_least || error) return;
    error = fs::write_all(fd, buffer);
    buffer.clear();
  }
  void raw(std::string_view v) {
    buffer += v;
    // The size is tested after the piece is added, so the buffer may pass 65536 bytes by the
    // length of that piece before it is written.
    flush_if(1 << 16);
  }
  void quoted(std::string_view v) {
    json::append_quoted(buffer, v);
    flush_if(1 << 16);
  }
};

}  // namespace

std::string to_compact_json(const MissionSemanticReport& r) {
  StringOut out;
  write_report(out, r, false);
  // The move is spelled out because a member of a local object is not moved implicitly on return;
  // without it the text would be copied.
  return std::move(out.text);
}

// The counterpart of write_report. A missing required key, an unknown kind or one bad change
// rejects the whole report by an exception, which saved_report turns into "no saved report".
MissionSemanticReport read_semantic_report(const Json& v) {
  json::RecordReader r(v, "MissionSemanticReport",
                       {"missionId", "version", "generatedAt", "sourceHash", "analysisKind", "agentId", "agentError",
                        "markdown", "changes"});
  MissionSemanticReport out;
  out.missionId = r.req_string("missionId");
  out.version = json::as_u32(r.require("version"));
  out.generatedAt = r.req_string("generatedAt");
  out.sourceHash = r.req_string("sourceHash");
  std::string kind = r.req_string("analysisKind");
  if (kind == "agent") out.analysisKind = MissionSemanticReportKind::Agent;
  else if (kind == "fallback") out.analysisKind = MissionSemanticReportKind::Fallback;
  else throw json::DecodeError(fmt::format("unknown variant `{}`, expected `agent` or `fallback`", kind));
  out.agentId = r.opt_string("agentId");
  out.agentError = r.opt_string("agentError");
  out.markdown = r.req_string("markdown");
  const Json& changes = r.require("changes");
  if (!changes.is_array()) json::type_mismatch(changes, "a sequence");
  for (const auto& c : changes) out.changes.push_back(read_semantic_change(c));
  return out;
}

std::string semantic_report_markdown_path(const std::string& vault, std::string_view id, std::uint32_t version) {
  return version_dir(vault, id, version) + "/semantic-report.md";
}

// One bullet for each change of the given kind, in the order of the list, joined without a final
// line feed. With none, a fixed line stands in, so no heading of the report is left without text.
std::string render_change_list(const std::vector<MissionSemanticChange>& changes, MissionSemanticChangeKind kind) {
  std::string out;
  for (const auto& c : changes) {
    if (c.kind != kind) continue;
    if (!out.empty()) out += '\n';
    out += fmt::format("- **{}** : {}", c.section, c.summary);
  }
  return out.empty() ? "- Aucun signal." : out;
}

MissionSemanticReport mission_semantic_report_internal(const std::string& vault, std::string_view id,
                                                       std::optional<std::uint32_t> version,
                                                       const SemanticReportOptions& options) {
  // The identifier becomes part of the paths below, so it is checked before any of them is built.
  if (!is_valid_mission_id(id)) throw CycleError(CycleError::Kind::InvalidInput, "invalid mission_id");
  std::uint32_t v = version ? *version : latest_received_version(vault, id);
  auto [sent_path, received_path] = snapshot_pair_paths(vault, id, v);
  std::string sent = read_utf8_file(sent_path);
  std::string received = read_utf8_file(received_path);
  // content_hash of "{sent}\n---received---\n{received}", without joining the texts.
  std::string source_hash = "sha256:" + crypto::sha256_hex({sent, "\n---received---\n", received});

  std::string json_path = report_json_path(vault, id, v);
  // A saved agent report answers both sorts of request, a fallback one only a request without an
  // agent. So after a failed agent run, asking for the agent again runs it again. A report
  // returned from here keeps its earlier `generatedAt`.
  if (auto saved = saved_report(json_path, source_hash);
      saved && (!options.use_agent || saved->analysisKind == MissionSemanticReportKind::Agent))
    return *saved;

  MissionSemanticReport report;
  report.missionId = std::string(id);
  report.version = v;
  report.generatedAt = time::now_plus_offset();
  report.sourceHash = source_hash;
  report.changes = build_semantic_changes(sent, received);
  // The fallback text is in place before any agent is tried, so a missing or failing agent still
  // leaves a complete report, with the reason in `agentError`.
  report.markdown = fallback_markdown(id, v, report.generatedAt, report.changes);
  if (options.use_agent && !options.agent) {
    report.agentError = "no agent selected for semantic report";
  } else if (options.use_agent) {
    // Set before the run, so a failed report also tells which agent was asked.
    report.agentId = *options.agent;
    auto result = run_semantic_agent_analysis(vault, id, v, report.changes, *options.agent, options.locale);
    // `result.text` is the Markdown on success and the error message otherwise, so it is moved
    // into just one of the two members.
    if (result.ok) {
      report.markdown = std::move(result.text);
      report.analysisKind = MissionSemanticReportKind::Agent;
    } else {
      report.agentError = std::move(result.text);
    }
  }
  // Both files go to the one version folder, checked once.
  ensure_mission_folder(vault, version_dir(vault, id, v));
  auto written = fs::atomic_write_with(json_path, [&](int fd) {
    FileOut out{fd, {}, {}};
    // Twice the flush threshold: a piece of up to 65536 bytes fits behind a buffer just short of
    // it without a new allocation; a longer one makes the buffer grow.
    out.buffer.reserve(1 << 17);
    write_report(out, report, true);
    // Writes the remainder below the threshold. Without it a short report would leave the file
    // empty, and a longer one would lose its end.
    out.flush_if(1);
    return out.error;
  });
  if (written) fail_io(*written);
  // This file holds just the `markdown` member of the report; requests are answered from the JSON
  // file, not from this one.
  if (auto err = fs::atomic_write(semantic_report_markdown_path(vault, id, v), report.markdown)) fail_io(*err);
  return report;
}

}  // namespace velto::mission_cycle
