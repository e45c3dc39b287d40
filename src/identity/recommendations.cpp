/*
 * Turns the diagnostic items of the scan into Markdown notes in the vault. write_recommendations
 * asks note_file_name for the path and note_text for the content, passing both the same number,
 * counted from 1. Names derive from the item's date and project hint, so a later run with the same
 * items meets the same paths and skips the notes already there. Accented text is split into
 * characters and folded to give plain ASCII names.
 */
#include "identity/recommendations.h"

#include <filesystem>
#include <map>
#include <system_error>

#include <fmt/format.h>

#include "core/fs.h"
#include "core/paths.h"
#include "core/text.h"

namespace velto::identity::recommendations {
namespace {

// Splits UTF-8 text into its characters (invalid bytes stand alone).
std::vector<std::string_view> characters(std::string_view s) {
  // The pieces are views into s, so the caller's text must outlive them.
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: "É" is C3 89, and C3 shifted right by 5 is 6, hence 2 bytes.
    // A stray continuation byte counts as 1.
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    // A sequence cut off at the end of the text is taken byte by byte, which keeps the index
    // within the text.
    if (i + len > s.size()) len = 1;
    out.push_back(s.substr(i, len));
    i += len;
  }
  return out;
}

// Built on first use and then shared. Characters without an entry, such as "ß" or "Å", act as
// separators in slug.
const std::map<std::string_view, std::string_view>& folds() {
  static const std::map<std::string_view, std::string_view> m = {
      {"À", "A"}, {"Á", "A"}, {"Â", "A"}, {"Ã", "A"}, {"Ä", "A"}, {"Æ", "AE"}, {"Ç", "C"},
      {"È", "E"}, {"É", "E"}, {"Ê", "E"}, {"Ë", "E"}, {"Ì", "I"}, {"Í", "I"}, {"Î", "I"},
      {"Ï", "I"}, {"Ñ", "N"}, {"Ò", "O"}, {"Ó", "O"}, {"Ô", "O"}, {"Õ", "O"}, {"Ö", "O"},
      {"Ù", "U"}, {"Ú", "U"}, {"Û", "U"}, {"Ü", "U"}, {"à", "a"}, {"á", "a"}, {"â", "a"},
      {"ã", "a"}, {"ä", "a"}, {"æ", "ae"}, {"ç", "c"}, {"è", "e"}, {"é", "e"}, {"ê", "e"},
      {"ë", "e"}, {"ì", "i"}, {"í", "i"}, {"î", "i"}, {"ï", "i"}, {"ñ", "n"}, {"ò", "o"},
      {"ó", "o"}, {"ô", "o"}, {"õ", "o"}, {"ö", "o"}, {"ù", "u"}, {"ú", "u"}, {"û", "u"},
      {"ü", "u"}, {"ÿ", "y"}, {"Œ", "OE"}, {"œ", "oe"}, {"Ÿ", "Y"},
  };
  return m;
}

bool ascii_alnum(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

}  // namespace

std::string slug(std::string_view hint) {
  std::string out;
  bool last_hyphen = false;
  // Kept in a variable because the characters below are views into it.
  const std::string trimmed = text::trim(hint);
  for (std::string_view ch : characters(trimmed)) {
    auto f = folds().find(ch);
    std::string_view piece = f != folds().end() ? f->second : ch;
    // Tests the whole folded piece, which may be two letters: "Œ" becomes "OE" and then "oe".
    if (ascii_alnum(piece)) {
      out += text::ascii_lower(piece);
      last_hyphen = false;
    } else if (!out.empty() && !last_hyphen) {
      // A hyphen needs text before it and no hyphen just before, so " — " adds a single one and
      // leading signs add none.
      out += '-';
      last_hyphen = true;
    }
  }
  while (!out.empty() && out.back() == '-') out.pop_back();
  return out;
}

std::string percent_encode(std::string_view s) {
  std::string out;
  // Unsigned, so that bytes from 0x80 up format as two hex digits: "é" gives %C3%A9.
  for (unsigned char c : s) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string note_file_name(const seeder::SeedDiagnosticItem& item, std::size_t n) {
  std::vector<std::string> parts;
  const std::string date = item.date_iso ? text::trim(*item.date_iso) : std::string();
  if (!date.empty()) {
    std::string part;
    auto chars = characters(date);
    // Ten characters cover the day of an ISO timestamp: "2024-03-05T10:00:00Z" gives "2024-03-05".
    for (std::size_t i = 0; i < chars.size() && i < 10; ++i) {
      const std::string_view ch = chars[i];
      // Slashes and dots become hyphens, so the date cannot lead out of the folder: "../a/b.c"
      // gives "---a-b-c".
      part += (ascii_alnum(ch) || ch == "-") ? std::string(ch) : std::string("-");
    }
    parts.push_back(part);
  }
  const std::string hint = item.project_hint ? text::trim(*item.project_hint) : std::string();
  if (!hint.empty()) {
    std::string s = slug(hint);
    // A hint made of signs alone, such as "?!…", has an empty slug and gets the fixed word.
    parts.push_back(s.empty() ? "recommandation" : s);
  }
  if (parts.empty()) parts.push_back(fmt::format("recommandation-{}", n));
  std::string name;
  for (std::size_t i = 0; i < parts.size(); ++i) name += (i ? "-" : "") + parts[i];
  return name + ".md";
}

std::string note_text(const seeder::SeedDiagnosticItem& item, std::size_t n) {
  const std::string date = item.date_iso ? text::trim(*item.date_iso) : std::string();
  const std::string hint = item.project_hint ? text::trim(*item.project_hint) : std::string();
  const std::string extract = text::trim(item.extract);
  const std::string guarantee = text::trim(item.guarantee_missing);
  std::string t = "---\ntype: Recommendation\nstatus: pending\n";
  // Escaped because a timestamp holds colons; a blank date or hint leaves its key out.
  if (!date.empty()) t += "sourceDateIso: " + seeder::yaml_escape(date) + "\n";
  if (!hint.empty()) t += "sourceProjectHint: " + seeder::yaml_escape(hint) + "\n";
  t += "---\n\n";
  t += "# " + (hint.empty() ? fmt::format("Recommandation {}", n) : hint) + "\n\n";
  if (!extract.empty()) t += "> " + extract + "\n\n";
  if (!guarantee.empty()) t += "**Ce qu'une signature humaine aurait apporté :** " + guarantee + "\n\n";
  t += "[Interroger un expert](velto://find-expert?q=" + percent_encode(extract) + ")\n";
  return t;
}

std::uint32_t write_recommendations(const std::string& vault, const std::vector<seeder::SeedDiagnosticItem>& items) {
  // Returns before the folder is created, so an empty scan leaves no trace in the vault.
  if (items.empty()) return 0;
  const std::string folder = paths::join(vault, "Recommendations");
  if (auto ec = seeder::create_vault_folder(vault, "Recommendations")) throw std::system_error(*ec);
  std::uint32_t written = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string path = paths::join(folder, note_file_name(items[i], i + 1));
    std::error_code ec;
    // symlink_status does not follow links, so even a dangling link counts as taken. Two items of
    // one call that share a name meet here too: the first is written, the second skipped.
    if (std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found) continue;
    if (auto err = seeder::write_atomic_no_link(path, note_text(items[i], i + 1))) throw std::system_error(*err);
    ++written;
  }
  return written;
}

}  // namespace velto::identity::recommendations
