/*
 * Puts the application's own files at a vault's root and decides, from the bytes already there,
 * whether each may be written. A guidance file goes through an exact comparison, then a replace
 * predicate, then a whole-file write, while type notes are written just where nothing or a
 * zero-byte file stands. Legacy text has to be moved before the required sync, because a freshly
 * written AGENTS.md no longer counts as replaceable and would block the move. Low-level steps
 * throw CommandError; the start-up and seeding entry points drop it, and the repair entry point
 * lets it through. The status report uses the same predicates as the sync but writes nothing.
 */
#include "vault/lifecycle/config_seed.h"

#include <array>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "core/error.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/text.h"

namespace velto::vault::config_seed {
namespace {

namespace stdfs = std::filesystem;
constexpr std::string_view kTarget = "velto_lib::vault::config_seed";

// Changing a byte here affects files already on disk: the old text still carries kManagedMark, so
// unless its bytes are added to kEarlierManagedAgents it is taken for a user's edited copy and
// kept. The URL is wrapped in std::string because a string_view cannot be joined to a string with
// + here.
const std::string kManagedAgents = std::string(
    "---\n"
    "type: Note\n"
    "_organized: true\n"
    "---\n"
    "\n"
    "# AGENTS.md — Velto Vault\n"
    "\n"
    "This is a [Velto](") + std::string(kSourceCodeUrl) + ") "
    "vault, a folder of Markdown files with YAML frontmatter forming a personal knowledge graph.\n"
    "\n"
    "When you edit this vault, keep your changes compatible with the conventions of the starter vault "
    "described below, and prefer small, human-readable edits over large rewrites.\n"
    "\n"
    "## Core conventions\n"
    "\n"
    "- One note per file.\n"
    "- The first H1 heading (`# Title`) is the note's display title.\n"
    "- Legacy `title:` frontmatter is still read as a fallback when a note has no H1, but do not add it to new notes.\n"
    "- A note's type goes in the `type:` frontmatter key.\n"
    "- Type definitions live at the vault root as regular notes (for example `project.md`, `person.md`, `note.md`, `type.md`).\n"
    "- Saved views live in `views/*.yml`.\n"
    "- Files in `attachments/` are assets, not notes.\n"
    "- Properties whose names start with `_` are application-managed state: leave them alone.\n"
    "\n"
    "## Notes\n"
    "\n"
    "```yaml\n"
    "---\n"
    "type: Note\n"
    "related_to: \"[[velto]]\"\n"
    "status: Active\n"
    "url: https://example.com\n"
    "---\n"
    "\n"
    "# Meeting notes\n"
    "\n"
    "The body is plain Markdown.\n"
    "```\n"
    "\n"
    "## Types\n"
    "\n"
    "Types are regular notes at the vault root with `type: Type`:\n"
    "\n"
    "```yaml\n"
    "---\n"
    "type: Type\n"
    "_icon: briefcase\n"
    "_color: \"#3182CE\"\n"
    "_order: 1\n"
    "_list_properties_display:\n"
    "  - status\n"
    "  - due_date\n"
    "_sort: due_date:asc\n"
    "---\n"
    "\n"
    "# Project\n"
    "```\n"
    "\n"
    "Useful type keys: `icon` / `_icon`, `color` / `_color`, `order` / `_order`, `sidebar label`, "
    "`_list_properties_display`, `_sort`, `template`, `view`, `visible`. Keep the key style a file already uses.\n"
    "\n"
    "## Relationships\n"
    "\n"
    "- Any frontmatter value that holds `[[wikilinks]]` is a relationship.\n"
    "- `related_to` and `belongs_to` are the common ones.\n"
    "- Older labels such as `Belongs to:` are preserved; do not rename them.\n"
    "- Quote a single wikilink (`belongs_to: \"[[acme]]\"`); use a YAML list for several.\n"
    "\n"
    "## Wikilinks\n"
    "\n"
    "- `[[filename]]` or `[[Note Title]]` links to a note.\n"
    "- `[[filename|display text]]` shows other text.\n"
    "- Wikilinks work in frontmatter and in the body.\n"
    "\n"
    "## Views\n"
    "\n"
    "Views are YAML files in `views/`; the file name is the view id, in kebab-case.\n"
    "\n"
    "```yaml\n"
    "name: Active projects\n"
    "icon: rocket\n"
    "color: blue\n"
    "sort: modified:desc\n"
    "filters:\n"
    "  any:\n"
    "    - field: type\n"
    "      op: equals\n"
    "      value: Project\n"
    "    - field: status\n"
    "      op: any_of\n"
    "      value: [Active, Planned]\n"
    "```\n"
    "\n"
    "- `name` is the label shown in the sidebar.\n"
    "- `sort` is `option:direction`; built-in options are `modified`, `created`, `title`, `status`, "
    "and `property:<Property Name>` for a custom property.\n"
    "- `filters` is a tree with one `all:` or `any:` root; groups may nest.\n"
    "- Operators: `equals`, `not_equals`, `contains`, `not_contains`, `any_of`, `none_of`, `is_empty`, "
    "`is_not_empty`, `before`, `after`.\n"
    "- `any_of` and `none_of` take a list of values; add `regex: true` to match a value as a regular expression.\n"
    "- Values may be wikilinks (`value: \"[[acme]]\"`).\n"
    "- Do not create JSON view files or `.view.json` filenames.\n"
    "\n"
    "## Filenames\n"
    "\n"
    "- Use kebab-case file names (`client-kickoff.md`).\n"
    "- One note per file.\n"
    "\n"
    "## What agents should do\n"
    "\n"
    "- Edit notes, root type files, relationships and views following the conventions above.\n"
    "- Update `AGENTS.md` only when asked to.\n"
    "\n"
    "## What agents should avoid\n"
    "\n"
    "- Do not move or rename type files.\n"
    "- Do not treat files in `attachments/` as notes.\n"
    "- Do not silently overwrite a custom `AGENTS.md`.\n"
    "- Do not rewrite installation-specific configuration.\n";

// The mark of the current managed text: a file that carries it but differs from the
// managed bytes is the user's edited copy and is kept.
const std::string kManagedMark = std::string("This is a [Velto](") + std::string(kSourceCodeUrl) + ")";

// Earlier managed AGENTS.md texts, recognised byte for byte so that a new release can
// refresh them. When the managed text changes, its previous bytes go here.
const std::array<std::string_view, 0> kEarlierManagedAgents{};

// If this text changes, the old one must be kept and added to matches_claude_shim, as was done for
// V1 and V2. Otherwise files holding it are classed as custom and no longer refreshed.
const std::string kClaudeShim =
    "---\n"
    "type: Note\n"
    "_organized: true\n"
    "---\n"
    "\n"
    "@AGENTS.md\n"
    "\n"
    "This file is only a Claude Code compatibility shim. Keep shared agent instructions in `AGENTS.md`.\n";

// The one Gemini text that matches_gemini_shim knows. After a change here, files with the previous
// wording would count as custom unless that wording is recognised too.
const std::string kGeminiShim =
    "---\n"
    "type: Note\n"
    "_organized: true\n"
    "---\n"
    "\n"
    "@AGENTS.md\n"
    "\n"
    "This file is only a Gemini CLI compatibility shim. Keep shared agent instructions in `AGENTS.md`.\n";

// V1 and V2 are kept for recognition and are not written to disk. They are compared after
// trimming, so the final newline does not matter, but each inner byte does.
const std::string kClaudeShimV1 =
    "@AGENTS.md\n\nThis file is a Claude Code compatibility shim. Keep shared agent instructions in `AGENTS.md`.\n";
const std::string kClaudeShimV2 =
    "@AGENTS.md\n\n# CLAUDE.md\n\nThis file is a Claude Code compatibility shim. Keep shared agent instructions in `AGENTS.md`.\n";

// The type notes go through write_if_missing, so a change to their text reaches new vaults and
// zero-byte files, but not a vault whose note already has content.
const std::string kTypeNote =
    "---\n"
    "type: Type\n"
    "order: 0\n"
    "visible: false\n"
    "---\n"
    "\n"
    "# Type\n"
    "\n"
    "A Type defines shared metadata and defaults for a category of notes in this vault.\n"
    "\n"
    "## Common properties\n"
    "- **Icon**: Sidebar icon for this type\n"
    "- **Color**: Accent color for notes of this type\n"
    "- **Order**: Sidebar ordering\n"
    "- **Sidebar label**: Override the default plural label\n"
    "- **Template**: Default body for new notes of this type\n"
    "- **View**: Preferred note-list view for this type\n";

const std::string kNoteNote =
    "---\n"
    "type: Type\n"
    "_icon: file-text\n"
    "_color: \"#38A169\"\n"
    "_order: 4\n"
    "---\n"
    "\n"
    "# Note\n"
    "\n"
    "A Note is a general-purpose document — research notes, meeting notes, strategy docs, or anything that "
    "doesn't fit a more specific type.\n";

const std::string kMissionNote =
    "---\n"
    "type: Type\n"
    "_icon: rocket\n"
    "_color: \"#E53E3E\"\n"
    "_order: 2\n"
    "_list_properties_display:\n"
    "  - payment_status\n"
    "  - due_date\n"
    "  - price_eur\n"
    "_sort: due_date:asc\n"
    "---\n"
    "\n"
    "# Mission\n"
    "\n"
    "A demande received through Velto (or recorded manually) that you commit to deliver. Mission notes carry "
    "the brief, the agreed scope, and the certified output once the work is signed off.\n";

const std::string kRecommendationNote =
    "---\n"
    "type: Type\n"
    "_icon: tag\n"
    "_color: \"#D9730D\"\n"
    "_order: 3\n"
    "---\n"
    "\n"
    "# Recommendation\n"
    "\n"
    "An item produced by the onboarding scan that flags a moment where a human guarantee would have changed "
    "the outcome. Each recommendation can be turned into a mission via the Find Expert deep link.\n";

// stat follows symbolic links, so a link whose target is gone counts as absent. Any other stat
// failure, such as a parent folder that cannot be searched, gives the same answer.
bool path_exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The file's text for a decision: unreadable, invalid UTF-8 or a folder count as empty.
std::string decision_text(const std::string& path) {
  std::error_code ec;
  // A folder is sorted out before the read. Its empty result makes a folder named AGENTS.md look
  // replaceable, so status calls it broken and a sync attempts the write and reports the failure.
  if (stdfs::is_directory(path, ec)) return {};
  auto bytes = fs::read_file(path, ec);
  if (ec || !text::is_valid_utf8(bytes)) return {};
  return bytes;
}

// True when the file already holds exactly `bytes`.
bool holds_exactly(const std::string& path, std::string_view bytes) {
  // Compares raw bytes with no trimming and no UTF-8 check. A failed read gives false, so a file
  // that cannot be read is not mistaken for one that is already right.
  std::error_code ec;
  if (stdfs::is_directory(path, ec)) return false;
  auto current = fs::read_file(path, ec);
  return !ec && current == bytes;
}

// Replaces the file whole (the old text stays until the new one is on disk); a file
// that is a symbolic link is replaced at its target, so it stays a link.
std::optional<std::error_code> replace_file(const std::string& path, std::string_view text) {
  return fs::atomic_write(fs::link_target(path), text, {.sync = true});
}

// Turns the error returned by replace_file into a thrown CommandError. migrate_legacy_agents_file
// calls replace_file directly because it reports the failure with its own message.
void write_or_fail(const std::string& path, std::string_view text) {
  if (auto ec = replace_file(path, text)) fail("Failed to write {}: {}", path, fs::error_text(*ec));
}

std::string trimmed(std::string_view s) { return text::trim(s); }

// Holds views and references, not copies. This works because the names are literals and the texts
// are namespace-level strings that outlive any TypeNote.
struct TypeNote {
  std::string_view name;
  const std::string& text;
};

// The one list of type notes, shared by seeding and repair, so a note added here (with the array
// size raised) reaches both.
std::array<TypeNote, 4> type_notes() {
  return {TypeNote{"type.md", kTypeNote}, TypeNote{"note.md", kNoteNote}, TypeNote{"mission.md", kMissionNote},
          TypeNote{"recommendation.md", kRecommendationNote}};
}

std::string join(const std::string& vault, std::string_view name) {
  // The name must be relative: joining an absolute path with the / operator would discard the
  // vault part. A nested name such as config/agents.md is fine.
  return (stdfs::path(vault) / std::string(name)).string();
}

}  // namespace

// Defined after the strings that use it, yet ready in time: a string_view over a literal is
// constant-initialised, which happens before the dynamic initialisation of kManagedAgents and
// kManagedMark. Making it a std::string would lose that guarantee, since it would then be built
// after them.
const std::string_view kSourceCodeUrl = "https://github.com/velto-app/velto";

std::string_view to_string(AiGuidanceFileState state) {
  switch (state) {
    case AiGuidanceFileState::Managed: return "managed";
    case AiGuidanceFileState::Missing: return "missing";
    case AiGuidanceFileState::Broken: return "broken";
    case AiGuidanceFileState::Custom: return "custom";
  }
  // Reached just for a value outside the four enumerators. The switch has no default, so compilers
  // can warn when a new state is left out.
  return "custom";
}

// The keys are set in the order the header promises, and the tests compare the dumped text as a
// whole, so reordering these lines matters.
json::Json to_json(const AiGuidanceStatus& s) {
  json::Json j = json::Json::object();
  j["agents_state"] = to_string(s.agents_state);
  j["claude_state"] = to_string(s.claude_state);
  j["gemini_state"] = to_string(s.gemini_state);
  j["can_restore"] = s.can_restore;
  return j;
}

const std::string& managed_agents_text() { return kManagedAgents; }
const std::string& claude_shim_text() { return kClaudeShim; }
const std::string& gemini_shim_text() { return kGeminiShim; }
const std::string& type_note_text() { return kTypeNote; }
const std::string& note_note_text() { return kNoteNote; }
const std::string& mission_note_text() { return kMissionNote; }
const std::string& recommendation_note_text() { return kRecommendationNote; }

GuidancePaths guidance_paths(const std::string& vault) {
  return {join(vault, "AGENTS.md"), join(vault, "CLAUDE.md"), join(vault, "GEMINI.md")};
}

bool write_if_missing(const std::string& path, std::string_view text) {
  struct stat st {};
  // The test is on size, not on content: a file with a single space is kept here, while the
  // guidance predicates treat white space as empty. A failed stat leads to a write attempt.
  if (::stat(path.c_str(), &st) == 0 && st.st_size != 0) return false;
  write_or_fail(path, text);
  return true;
}

// Dropping the error for each note separately lets the caller's loop go on, so one note that
// cannot be written does not stop the others.
void ensure_root_type_definition(const std::string& vault, std::string_view file_name, std::string_view text) {
  try {
    write_if_missing(join(vault, file_name), text);
  } catch (const CommandError&) {
  }
}

// The whole trimmed text must equal a known shim. A bare @AGENTS.md with blanks around it matches,
// but the same line followed by the user's own sentence does not, and that file is then kept.
bool matches_claude_shim(std::string_view text) {
  auto t = trimmed(text);
  return t == "@AGENTS.md" || t == trimmed(kClaudeShimV1) || t == trimmed(kClaudeShimV2) || t == trimmed(kClaudeShim);
}

bool matches_gemini_shim(std::string_view text) { return trimmed(text) == trimmed(kGeminiShim); }

// Replaceable means absent, blank or one of the known shims. The current shim passes as well, so
// this predicate alone does not tell whether a write is needed; sync_managed_file settles that
// first.
bool claude_shim_can_be_replaced(const std::string& path) {
  if (!path_exists(path)) return true;
  auto t = decision_text(path);
  return trimmed(t).empty() || matches_claude_shim(t);
}

bool gemini_shim_can_be_replaced(const std::string& path) {
  if (!path_exists(path)) return true;
  auto t = decision_text(path);
  return trimmed(t).empty() || matches_gemini_shim(t);
}

// Adds one rule to agents_content_can_be_refreshed: a text that mentions the old location
// anywhere, even amid other lines, is a pointer file and may be replaced.
bool root_agents_can_be_replaced(const std::string& path) {
  if (!path_exists(path)) return true;
  auto t = decision_text(path);
  if (t.find("See config/agents.md") != std::string::npos) return true;
  return agents_content_can_be_refreshed(t);
}

// The order of the tests carries the rule. Exact earlier texts come before the mark, because an
// earlier managed text may carry the same mark and would otherwise be kept as an edited copy.
bool agents_content_can_be_refreshed(std::string_view text) {
  if (trimmed(text).empty()) return true;
  for (auto earlier : kEarlierManagedAgents)
    if (text == earlier) return true;
  // Our current text, edited by the user: never overwritten.
  if (text.find(kManagedMark) != std::string_view::npos) return false;
  auto has = [&](std::string_view s) { return text.find(s) != std::string_view::npos; };
  if (has("Do not add `title:` frontmatter.")) return true;
  // The mark test above has to come first: the current managed text has a Views section and also
  // names .view.json, so an edited copy of it would match here and be overwritten. A Views section
  // that speaks of YAML alone matches neither half and is kept.
  if (has("## Views") && (has(".view.json") || has("```json"))) return true;
  // All three phrases are required. The first two also stand in the current managed text, so the
  // alias sentence is what singles out the older layout.
  if (has("# AGENTS.md — Velto Vault") && has("Legacy `title:` frontmatter is still read as a fallback") &&
      has("Velto still understands legacy aliases such as `Is A`."))
    return true;
  // Text that no rule recognises belongs to the user, so the default is to keep it.
  return false;
}

bool sync_managed_file(const std::string& path, std::string_view text, ReplacePredicate may_replace) {
  // This must come before the predicate: the current shims are replaceable by their own
  // predicates, so without it each sync would rewrite them, change their modification times and
  // report true.
  if (holds_exactly(path, text)) return false;
  if (!may_replace(path)) return false;
  write_or_fail(path, text);
  return true;
}

// The two results are stored first and combined afterwards. Writing the calls directly around ||
// would skip CLAUDE.md whenever AGENTS.md had just been written.
bool sync_required_ai_guidance_files(const std::string& vault) {
  auto p = guidance_paths(vault);
  bool a = sync_managed_file(p.agents, kManagedAgents, root_agents_can_be_replaced);
  bool c = sync_managed_file(p.claude, kClaudeShim, claude_shim_can_be_replaced);
  return a || c;
}

// As above, GEMINI.md is synced before the results are combined, so a write to a required file
// does not cause it to be skipped. It is left out of the required set, and so seeding and repair
// do not create it.
bool sync_all_ai_guidance_files(const std::string& vault) {
  bool r = sync_required_ai_guidance_files(vault);
  bool g = sync_managed_file(guidance_paths(vault).gemini, kGeminiShim, gemini_shim_can_be_replaced);
  return r || g;
}

// The first flag tells whether text was copied, the second whether the legacy file was removed.
// With text in both places and AGENTS.md not replaceable, the result is (false, false) and neither
// file is touched. A current managed AGENTS.md also blocks the move, since it carries the mark.
std::pair<bool, bool> migrate_legacy_agents_file(const std::string& agents_path, const std::string& legacy_path) {
  if (!path_exists(legacy_path)) return {false, false};
  auto legacy = decision_text(legacy_path);
  bool migrated = false;
  if (!legacy.empty()) {
    if (!root_agents_can_be_replaced(agents_path)) return {false, false};  // the user's text stays where it is
    // The copy comes before the removal, so a failed write throws while the legacy file is still
    // there.
    if (auto ec = replace_file(agents_path, legacy)) fail("Failed to write AGENTS.md: {}", fs::error_text(*ec));
    migrated = true;
  }
  std::error_code ec;
  stdfs::remove(legacy_path, ec);
  if (ec) fail("Failed to remove config/agents.md: {}", fs::error_text(ec));
  return {migrated, true};
}

// Removes the folder without recursion. Hidden files count as entries, so a config folder holding
// just .keep stays.
bool cleanup_empty_config_dir(const std::string& vault) {
  auto dir = join(vault, "config");
  std::error_code ec;
  if (!stdfs::is_directory(dir, ec)) return false;
  stdfs::directory_iterator it(dir, ec);
  // The error has to be checked before the comparison with the end iterator: a folder that could
  // not be opened also yields an end iterator and would pass for empty.
  if (ec) fail("Failed to inspect {}: {}", dir, fs::error_text(ec));
  if (it != stdfs::directory_iterator()) return false;
  if (!stdfs::remove(dir, ec) || ec) fail("Failed to remove {}: {}", dir, fs::error_text(ec));
  return true;
}

void migrate_agents_md(const std::string& vault) {
  auto p = guidance_paths(vault);
  try {
    auto [migrated, removed] = migrate_legacy_agents_file(p.agents, join(vault, "config/agents.md"));
    if (migrated) log::info(kTarget, "Migrated config/agents.md content to root AGENTS.md");
    if (removed) log::info(kTarget, "Removed legacy config/agents.md");
  } catch (const CommandError&) {
  }
  try {
    if (cleanup_empty_config_dir(vault)) log::info(kTarget, "Removed empty config/ directory");
  } catch (const CommandError&) {
  }
  try {
    sync_required_ai_guidance_files(vault);
  } catch (const CommandError&) {
  }
}

// An error on AGENTS.md also skips CLAUDE.md for this run, since both are written inside one call,
// but the type notes are still attempted.
void seed_config_files(const std::string& vault) {
  try {
    if (sync_required_ai_guidance_files(vault)) log::info(kTarget, "Seeded vault AI guidance files at vault root");
  } catch (const CommandError&) {
  }
  for (const auto& t : type_notes()) ensure_root_type_definition(vault, t.name, t.text);
}

// Takes the same steps as start-up and then adds the type notes, but without catching: the first
// CommandError reaches the caller and the later steps do not run. A legacy file kept because of a
// custom AGENTS.md is not an error.
std::string repair_config_files(const std::string& vault) {
  auto p = guidance_paths(vault);
  migrate_legacy_agents_file(p.agents, join(vault, "config/agents.md"));
  cleanup_empty_config_dir(vault);
  sync_required_ai_guidance_files(vault);
  for (const auto& t : type_notes()) write_if_missing(join(vault, t.name), t.text);
  return "Config files repaired";
}

// Recognition comes before the replace test because a recognised shim is replaceable too and would
// otherwise be reported as broken. Managed is looser than byte-equal: a CLAUDE.md holding just
// @AGENTS.md is managed here, yet the next sync still rewrites it to the current shim.
AiGuidanceFileState classify_guidance_file(const std::string& path, Recogniser recognise, ReplacePredicate may_replace) {
  if (!path_exists(path)) return AiGuidanceFileState::Missing;
  if (recognise(decision_text(path))) return AiGuidanceFileState::Managed;
  if (may_replace(path)) return AiGuidanceFileState::Broken;
  return AiGuidanceFileState::Custom;
}

AiGuidanceStatus build_ai_guidance_status(const std::string& vault) {
  auto p = guidance_paths(vault);
  AiGuidanceStatus s;
  // AGENTS.md is judged by exact bytes and not by a recogniser. One added newline therefore makes
  // it custom: it differs from the managed text, and its mark makes it not replaceable.
  if (!path_exists(p.agents)) s.agents_state = AiGuidanceFileState::Missing;
  else if (holds_exactly(p.agents, kManagedAgents)) s.agents_state = AiGuidanceFileState::Managed;
  else if (root_agents_can_be_replaced(p.agents)) s.agents_state = AiGuidanceFileState::Broken;
  else s.agents_state = AiGuidanceFileState::Custom;
  s.claude_state = classify_guidance_file(p.claude, matches_claude_shim, claude_shim_can_be_replaced);
  s.gemini_state = classify_guidance_file(p.gemini, matches_gemini_shim, gemini_shim_can_be_replaced);
  auto needs = [](AiGuidanceFileState st) {
    return st == AiGuidanceFileState::Missing || st == AiGuidanceFileState::Broken;
  };
  // Custom files do not count towards a restore, because a sync would leave them alone. With two
  // managed files and a missing GEMINI.md the result is true; with three custom files it is false.
  s.can_restore = needs(s.agents_state) || needs(s.claude_state) || needs(s.gemini_state);
  return s;
}

}  // namespace velto::vault::config_seed
