/*
 * Rewrites a mission note in three passes, each taking the whole text and returning a new one:
 * frontmatter keys, then the footer of the deliverable section, then the trace section. The passes
 * share one Derived value, so they agree on the status, on whether the attempt failed, and on the
 * trimmed name and signature. The two section passes work on a vector of views into the note,
 * which they cut, extend and join again. A pass that finds no frontmatter or no deliverable
 * heading returns its text unchanged, whereas a missing trace section is created.
 */
#include "mission_certify/note_rewrite.h"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "core/text.h"
#include "frontmatter/yaml_render.h"
#include "mission_certify/frontmatter_scalar.h"
#include "mission_cycle/mission_note.h"

namespace velto::mission_certify {
namespace {

using mission_cycle::split_lines;

// C0 controls, DEL and C1 controls (U+0080..U+009F) become spaces: a relay text can then
// neither start a line of its own nor hide one.
std::string spaced_controls(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Plain char may be signed; bytes from 0x80 up would then be negative and pass the < 0x20
    // test, which would break every multi-byte character.
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) {
      out += ' ';
    } else if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
      // Both bytes of a C1 control give one space: C2 85 becomes ' ', while C2 A0 is above the
      // range and is copied.
      out += ' ';
      ++i;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::string_view trim_end_view(std::string_view s) {
  std::string_view t = text::trim_view(s);
  // Cuts only the end: for "  a \n" the trimmed view starts at offset 2 with size 1, so the first
  // 3 bytes stay, leading spaces included.
  return t.empty() ? s.substr(0, 0) : s.substr(0, static_cast<std::size_t>(t.data() - s.data()) + t.size());
}

// The first `n` characters (code points) of a text.
std::string_view first_chars(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t count = 0; i < s.size() && count < n; ++count) {
    // Steps over the lead byte, then over its continuation bytes (10xxxxxx), so a cut never splits
    // a valid UTF-8 character.
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  }
  return s.substr(0, i);
}

// The third character must be a space, so "### Sign-off" and the "#### " headings of the trace do
// not end the section they stand in.
bool is_section_start(std::string_view line) { return line.size() >= 3 && line.substr(0, 3) == "## "; }

// The index of the first line that, trimmed, is `heading`.
std::optional<std::size_t> find_heading(const std::vector<std::string_view>& lines, std::string_view heading) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (text::trim_view(lines[i]) == heading) return i;
  return std::nullopt;
}

// Gives the index one past the section's last line, which is lines.size() when no other section
// follows.
std::size_t section_end(const std::vector<std::string_view>& lines, std::size_t heading) {
  std::size_t end = heading + 1;
  while (end < lines.size() && !is_section_start(lines[end])) ++end;
  return end;
}

// Puts line feeds between lines only; the result ends with one only if the last element is empty,
// as callers must allow for.
std::string join(const std::vector<std::string_view>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

// Rounds up to whole minutes: 0 gives 0, 60 gives 1, 61 gives 2. Testing the remainder avoids
// adding 59 first, which could overflow.
std::uint64_t review_minutes(std::uint64_t seconds) { return seconds / 60 + (seconds % 60 != 0 ? 1 : 0); }

// What the three passes need from the answer and the certificate, computed once per rewrite.
struct Derived {
  std::string status;  // as written into the note
  bool failed;
  std::string expert, signature;
};

std::string rewrite_frontmatter(std::string_view note, const CertifyResponseBody& r, const Derived& d,
                                std::string_view ts) {
  auto bounds = frontmatter_bounds(note);
  if (!bounds) return std::string(note);
  std::string yaml(note.substr(bounds->yaml_start, bounds->yaml_end - bounds->yaml_start));
  // An empty status would read back as null.
  const bool quote = d.status.empty() || frontmatter::YamlText::needs_quotes(d.status);
  // The upserter writes values as they are, so quoting has to happen here: a status "a: b" would
  // otherwise not read back as one string.
  const std::string status = quote ? frontmatter::YamlText::quoted(d.status) : d.status;
  yaml = upsert_yaml_scalar(yaml, "mission_status", status);
  if (d.failed) {
    yaml = upsert_yaml_scalar(yaml, "failed_at", ts);
  } else {
    yaml = upsert_yaml_scalar(yaml, "certified_at", ts);
    // Not reached for a failed attempt, and a delivered answer is never a failed one, because
    // status_value puts delivered first.
    if (r.delivered) yaml = upsert_yaml_scalar(yaml, "delivered_at", ts);
  }
  while (!yaml.empty() && yaml.back() == '\n') yaml.pop_back();
  // The upserter ends its last line with a line feed; the loop above removes it, or a blank line
  // would stand before the closing hyphens.
  return "---\n" + yaml + "\n---\n" + std::string(note.substr(bounds->body_start));
}

std::string rewrite_deliverable(const std::string& note, const CertificatePayload& c, const Derived& d,
                                std::string_view ts) {
  auto lines = split_lines(note);
  auto heading = find_heading(lines, kDeliverableHeading);
  if (!heading) return note;
  const std::size_t end = section_end(lines, *heading);
  // Lines from heading + 1 up to keep_end survive. With the heading at 10, text at 11, a blank at
  // 12 and an old marker at 13, keep_end drops to 13, then to 12. Everything from the marker to
  // the section's end is replaced, which keeps repeated certifications at one footer.
  std::size_t keep_end = end;
  for (std::size_t i = *heading + 1; i < end; ++i)
    if (text::trim_view(lines[i]) == kFooterMarker) {
      keep_end = i;
      break;
    }
  while (keep_end > *heading + 1 && text::trim_view(lines[keep_end - 1]).empty()) --keep_end;

  const std::string short_hash(first_chars(c.sha256, 16));
  const std::string footer = fmt::format(
      "{}\n---\nReviewed and signed by {} on {}.\nAudit duration: {} min. Deliverable SHA-256: {}.\nSignature: {}",
      kFooterMarker, d.expert, ts, review_minutes(c.auditDurationSeconds), short_hash, d.signature);
  std::vector<std::string_view> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(*heading));
  out.push_back(kDeliverableHeading);
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(*heading) + 1,
             lines.begin() + static_cast<std::ptrdiff_t>(keep_end));
  out.push_back("");
  // These are views into footer, which must therefore live until join has copied them.
  for (auto l : split_lines(footer)) out.push_back(l);
  out.push_back("");
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  std::string result = join(out);
  // Splitting loses the note's final line feed, so it is put back. When the deliverable is the
  // last section, the empty line pushed above already supplies it, and the check avoids a second.
  if (!note.empty() && note.back() == '\n' && (result.empty() || result.back() != '\n')) result += '\n';
  return result;
}

std::string trace_text(const CertifyResponseBody& r, const CertificatePayload& c, const Derived& d,
                       std::string_view ts) {
  std::vector<std::string> l;
  l.push_back("- Expert: " + d.expert);
  l.push_back(fmt::format("- {} at: {}", d.failed ? "Failed" : "Certified", ts));
  l.push_back(fmt::format("- Review time: {} min", review_minutes(c.auditDurationSeconds)));
  l.push_back(fmt::format("- Final SHA-256: `{}`", c.sha256));
  l.push_back("- Delivery status: " + spaced_controls(status_value(r)));
  if (c.agentModel && !text::trim_view(*c.agentModel).empty()) l.push_back("- AI draft model: " + text::trim(*c.agentModel));
  if (c.agentDurationMs)
    l.push_back(fmt::format("- AI draft duration: {:.1f}s", static_cast<double>(*c.agentDurationMs) / 1000.0));
  if (r.message) {
    // Trimming after the replacement also drops a message made of control characters alone.
    std::string message = text::trim(spaced_controls(*r.message));
    if (!message.empty()) l.push_back("- Message: " + message);
  }
  l.insert(l.end(), {"", "### Sign-off", d.signature, "", "### Expert edits"});
  for (const auto& e : c.expertEdits)
    l.insert(l.end(), {"", "#### " + e.section, "Agent draft:", text::trim(e.agentDraft), "", "Human final:",
                       text::trim(e.humanFinal)});
  if (c.expertEdits.empty()) l.push_back("No structured section-level edits detected.");
  std::string joined;
  for (std::size_t i = 0; i < l.size(); ++i) {
    if (i) joined += '\n';
    joined += l[i];
  }
  return text::trim(joined);
}

std::string rewrite_trace(const std::string& note, const std::string& trace) {
  auto lines = split_lines(note);
  auto heading = find_heading(lines, kTraceHeading);
  if (!heading) return fmt::format("{}\n\n{}\n{}\n", trim_end_view(note), kTraceHeading, trace);
  const std::size_t end = section_end(lines, *heading);
  std::vector<std::string_view> out(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(*heading) + 1);
  // The whole trace goes in as one element; join does not mind the line feeds inside it. The old
  // section's lines are all dropped.
  out.push_back(trace);
  out.insert(out.end(), lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
  return join(out) + "\n";
}

}  // namespace

std::string status_value(const CertifyResponseBody& r) {
  if (r.delivered) return "delivered";
  return r.status.value_or("certified");
}

std::string rewrite_mission_note_after_certification(std::string_view note, const CertifyResponseBody& response,
                                                     const CertificatePayload& certificate,
                                                     std::string_view timestamp) {
  const std::string status = status_value(response);
  // The comparison is exact: any status but "failed" is dated as a certification.
  const Derived d{spaced_controls(status), status == "failed", text::trim(certificate.expertName),
                  text::trim(certificate.signatureText)};
  std::string out = rewrite_frontmatter(note, response, d, timestamp);
  out = rewrite_deliverable(out, certificate, d, timestamp);
  return rewrite_trace(out, trace_text(response, certificate, d, timestamp));
}

}  // namespace velto::mission_certify
