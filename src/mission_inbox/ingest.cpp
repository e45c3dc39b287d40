/*
 * Turns a client's service request into a new mission note in the vault's Inbox. The request is
 * checked first, then the type note and the Inbox folder are settled once per VaultFolders, and
 * last a file name is claimed by exclusive creation. If the name is taken, the note memo tells a
 * replay of the same mission from another mission, which gets a second name carrying its id. The
 * note is rendered only once a name looks free; client values are quoted for the frontmatter, and
 * the body's client blocks have their reserved headings defused.
 */
#include "mission_inbox/ingest.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "core/fs.h"
#include "core/text.h"
#include "frontmatter/yaml_render.h"
#include "mission_cycle/mission_id.h"
#include "mission_inbox/note_memo.h"
#include "vault/edit/boundary.h"

namespace velto::mission_inbox {

const char* const MISSION_TYPE_NOTE =
    "---\ntype: Type\n_icon: briefcase\n_sidebar_label: Missions\n_list_properties_display:\n- payment_status\n"
    "- due_date\n- price_eur\n_sort: due_date:asc\n---\n# Mission\n";

namespace {

namespace stdfs = std::filesystem;

// The limit counts bytes, not characters, and is inclusive: an accented letter such as "é" uses
// two.
bool bounded(std::string_view s, std::size_t max) { return s.size() <= max && !has_control_character(s); }

// The message names the field but leaves out the refused value.
void check(bool ok, const char* what) {
  if (!ok) throw IngestError(fmt::format("invalid {} in service/request payload", what));
}

// The length includes the prefix, so at most 125 characters follow "pi_". Only ASCII letters,
// digits, "_" and "-" are accepted.
bool is_payment_intent(std::string_view s) {
  if (s.size() < 3 || s.size() > 128 || !text::starts_with(s, "pi_")) return false;
  for (unsigned char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '-'))
      return false;
  return true;
}

bool blank(std::string_view s) { return text::trim_view(s).empty(); }

// Fixed notation keeps an exponent out of the note: 1000000 stays "1000000" and 49.9 stays "49.9",
// the shortest digits that read back as the same number. The decimal point does not depend on the
// locale, and the buffer is long enough for any finite double.
std::string price_text(double v) {
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

// A blank value leaves the key out altogether, so readers of the note must cope with its absence.
void push_optional_frontmatter(std::vector<std::string>& lines, std::string_view key, std::string_view value) {
  std::string t = text::trim(value);
  if (!t.empty()) lines.push_back(fmt::format("{}: {}", key, yaml_quoted(t)));
}

// The desired outcome stands in when no deliverable is given. Both the frontmatter and the frame
// section use this, which keeps them in agreement.
std::string deliverable(const ServiceRequestParams& p) {
  return blank(p.deliverableExpected) ? text::trim(p.desiredOutcome) : text::trim(p.deliverableExpected);
}

// Puts newlines between lines only, so callers add their own after the last one; an empty list
// gives an empty string.
std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
  return out;
}

bool has_type_note(const std::string& vault) {
  // Linux names are case-sensitive, but a seeded "mission.md" is the same type note.
  std::error_code ec;
  // An unreadable vault ends the loop without an exception and counts as having no type note; the
  // creation that follows then reports the real error.
  for (stdfs::directory_iterator it(vault, ec), end; !ec && it != end; it.increment(ec))
    if (text::ascii_lower(it->path().filename().string()) == "mission.md") return true;
  return false;
}

[[noreturn]] void fail_fs(const std::error_code& ec) { throw IngestError(fs::error_text(ec)); }

// The entries of a folder, name -> d_type (DT_UNKNOWN where the file system gives none);
// nothing when it cannot be read.
std::optional<std::unordered_map<std::string, unsigned char, VaultFolders::NameHash, std::equal_to<>>> list_folder(
    const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return std::nullopt;
  std::unordered_map<std::string, unsigned char, VaultFolders::NameHash, std::equal_to<>> out;
  while (const dirent* e = ::readdir(d)) {
    std::string_view name = e->d_name;
    // The folder's own "." and ".." are left out, so the map holds only names that a note could
    // collide with.
    if (name != "." && name != "..") out.emplace(name, e->d_type);
  }
  ::closedir(d);
  return out;
}

}  // namespace

// The held descriptor is closed before the new one is taken, and the source is set to -1 so that
// its destructor does not close the same number. Without the self check, a self-move would keep a
// descriptor it had just closed.
FolderFd& FolderFd::operator=(FolderFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FolderFd::~FolderFd() {
  // -1 means nothing is held, which also covers a failed open() passed straight to the
  // constructor.
  if (fd_ >= 0) ::close(fd_);
}

bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // In UTF-8, code points 128 to 159 are the byte C2 followed by 80 to 9F. C2 85 is therefore
    // caught, while "é" (C3 A9) and the no-break space (C2 A0) pass.
    if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F &&
        static_cast<unsigned char>(s[i + 1]) >= 0x80)
      return true;
  }
  return false;
}

bool is_bounded_plain_scalar(std::string_view s) { return bounded(s, 80); }

std::string sanitize_filename_segment(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '/' || c == ':' || c == '\\') c = '-';
  return text::trim(out);
}

std::string mission_note_path(const std::string& vault, const ServiceRequestParams& p) {
  std::string_view email = p.client.email;
  // Without an "@", find gives npos and the whole text is used.
  email = email.substr(0, email.find('@'));
  std::string label;
  label.reserve(32);
  for (unsigned char c : email) {
    if (label.size() == 32) break;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '_' || c == '-')
      label += static_cast<char>(c);
  }
  std::string service = sanitize_filename_segment(p.serviceName);
  std::string name;
  name.reserve(service.size() + label.size() + 13);
  name.append("Mission - ").append(service).append(" - ").append(label);
  // The parts are clean by now; this pass matters when the label is empty, where it trims the
  // space left after the last dash.
  name = sanitize_filename_segment(name);
  std::string path;
  path.reserve(vault.size() + name.size() + 10);
  path.append(vault).append("/Inbox/").append(name).append(".md");
  return path;
}

std::string yaml_quoted(std::string_view s) { return frontmatter::YamlText::quoted(s); }

std::string defuse_headings(std::string_view s) {
  static constexpr std::string_view reserved[] = {"## Brouillon de l'agent", "## Livrable final certifi\xC3\xA9",
                                                  "## Trace de supervision"};
  std::string out;
  out.reserve(s.size());
  std::size_t start = 0;
  // The bound includes s.size() so that the empty line after a final newline is still visited and
  // the text comes out with the same line breaks.
  while (start <= s.size()) {
    std::size_t end = s.find('\n', start);
    std::string_view line = s.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Indentation is ignored for the comparison but kept in the output: "  ## Trace de
    // supervision" becomes "  \## Trace de supervision". The match is on the start of the line, so
    // a heading with more text behind it is defused as well.
    std::string_view rest = text::trim_start_view(line);
    bool poses = false;
    for (auto r : reserved) poses = poses || text::starts_with(rest, r);
    if (poses) {
      std::size_t hash = line.find('#');
      out.append(line.substr(0, hash)).append("\\").append(line.substr(hash));
    } else {
      out.append(line);
    }
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string render_mission_note(const ServiceRequestParams& p, const std::string& expert, const std::string& paid_at) {
  std::vector<std::string> fm = {"---", "type: Mission", "mission_status: paid",
                                 "service_title: " + yaml_quoted(p.serviceName)};
  push_optional_frontmatter(fm, "pricing_tier", p.pricingTier);
  push_optional_frontmatter(fm, "unit_of_work", p.unitOfWork);
  push_optional_frontmatter(fm, "scope_summary", p.scopeSummary);
  push_optional_frontmatter(fm, "deliverable_expected", deliverable(p));
  push_optional_frontmatter(fm, "due_date", p.dueDate);
  // Left unquoted so that YAML reads a number.
  fm.push_back("price_eur: " + price_text(p.priceEur));
  // A blank payment intent gives "pending" and, further down, no payment_intent_id line; the two
  // must stay in step.
  fm.push_back(fmt::format("payment_status: {}", blank(p.paymentIntentId) ? "pending" : "paid"));
  fm.push_back("client_email: " + yaml_quoted(p.client.email));
  if (!blank(paid_at)) fm.push_back("paid_at: " + yaml_quoted(paid_at));
  fm.push_back("mission_id: " + yaml_quoted(p.missionId));
  if (!blank(p.paymentIntentId)) fm.push_back("payment_intent_id: " + yaml_quoted(p.paymentIntentId));
  fm.push_back("expert_address: " + yaml_quoted(expert));
  fm.push_back("service_slug: " + yaml_quoted(p.serviceSlug));
  fm.insert(fm.end(), {"currency: eur", "organized: false", "---"});

  std::vector<std::string> frame;
  // The value is defused before its label is put in front, so even a first line that repeats a
  // heading gets the backslash. Blank values add no line, and if none is left a placeholder
  // sentence takes the section's place.
  auto frame_line = [&](const char* label, std::string_view value) {
    std::string t = text::trim(value);
    if (!t.empty()) frame.push_back(fmt::format("- {} : {}", label, defuse_headings(t)));
  };
  frame_line("P\xC3\xA9rim\xC3\xA8tre", p.scopeSummary);
  frame_line("Unit\xC3\xA9 d'\xC5\x93uvre", p.unitOfWork);
  frame_line("Palier", p.pricingTier);
  frame_line("Livrable attendu", deliverable(p));
  // The literal is broken up because "c" and "a" are hex digits and would extend the escapes
  // before them.
  frame_line("\xC3\x89" "ch\xC3\xA9" "ance", p.dueDate);
  std::string frame_block = frame.empty() ? "*Aucun p\xC3\xA9rim\xC3\xA8tre structur\xC3\xA9 transmis.*" : join_lines(frame);

  std::string summary = text::trim(p.requestSummary), brief = text::trim(p.briefMarkdown);
  // With both texts present the summary comes first, followed by a blank line and the brief.
  std::string brief_block = !summary.empty() && !brief.empty() ? summary + "\n\n" + brief
                            : !summary.empty()                 ? summary
                            : !brief.empty()                   ? brief
                                                               : "_No client message received._";

  // Here the "- " is added before defusing, so a name's first line cannot match a heading; a line
  // break inside the name could still start one, and that line is caught.
  std::vector<std::string> attachments;
  for (const auto& a : p.attachments)
    attachments.push_back(defuse_headings("- " + a.name + (a.mime_type ? " (" + *a.mime_type + ")" : "")));
  std::string attachment_block =
      attachments.empty() ? "*Aucune pi\xC3\xA8" "ce jointe transmise.*" : join_lines(attachments);

  // The fixed headings are added after the client blocks were defused, so a search for one of them
  // finds the note's own section. The service name goes into the title as it is: the ingest has
  // refused control characters in it, line breaks included, so it stays on one line.
  return join_lines(fm) + "\n\n# Mission - " + p.serviceName + "\n\n## Cadre de la mission\n" + frame_block +
         "\n\n## Brief re\xC3\xA7u\n" + defuse_headings(brief_block) + "\n\n## Pi\xC3\xA8" "ces jointes\n" +
         attachment_block +
         "\n\n## Brouillon de l'agent\n_To generate via \"Prepare Mission\"._\n\n## Livrable final certifi\xC3\xA9\n"
         "_To edit after audit._\n\n## Trace de supervision\n_Computed automatically at certification._\n";
}

void ensure_path_inside_vault(const std::string& vault, const std::string& target) {
  if (auto reason = vault::path_escapes_vault(vault, target)) throw IngestError(*reason);
}

// The fresh VaultFolders does not ask for a listing, so names are looked up with lstat.
IngestOutcome ingest_mission_envelope(const std::string& vault, const ServiceRequestEnvelope& env,
                                      const std::string& expert, const std::string& paid_at) {
  VaultFolders folders;
  return ingest_mission_envelope(vault, env, expert, paid_at, folders);
}

IngestOutcome ingest_mission_envelope(const std::string& vault, const ServiceRequestEnvelope& env,
                                      const std::string& expert, const std::string& paid_at, VaultFolders& folders) {
  const auto& p = env.params;
  // Comes before the checks, so a message of another kind is reported as Ignored and never raises
  // an error about its fields.
  if (env.method != "service/request" || !mission_cycle::is_valid_mission_id(p.missionId))
    return {IngestOutcome::Kind::Ignored, "not a mission service/request"};
  // All the field checks run before the vault is touched, so a refused request leaves no file or
  // folder behind.
  check(bounded(p.client.email, 320), "client email");
  check(bounded(p.serviceSlug, 120), "service slug");
  check(bounded(p.serviceName, 200), "service name");
  check(blank(p.paymentIntentId) || is_payment_intent(p.paymentIntentId), "payment_intent_id");
  check(bounded(expert, 128), "expert address");
  check(is_bounded_plain_scalar(paid_at), "paid_at");
  check(std::isfinite(p.priceEur) && p.priceEur >= 0 && p.priceEur <= 1000000, "price_eur");

  if (!folders.type_note) {
    if (!has_type_note(vault)) {
      auto err = fs::create_new(vault + "/Mission.md", MISSION_TYPE_NOTE);
      // A file made since the look above is as good as one made here. The flag is set only after
      // this, so a failure is tried again by the next request sharing these folders.
      if (err && *err != std::errc::file_exists) fail_fs(*err);
    }
    folders.type_note = true;
  }
  if (!folders.inbox) {
    std::string inbox = vault + "/Inbox";
    // Checked before the folder is made, so a link planted as Inbox/ never gets one made
    // through it.
    ensure_path_inside_vault(vault, inbox);
    if (auto err = fs::create_dirs(inbox)) fail_fs(*err);
    folders.inbox = true;
    if (folders.list_inbox) {
      // If the listing fails, the entries stay empty and each name is looked up on disk instead.
      folders.inbox_entries = list_folder(inbox);
      if (folders.inbox_entries) folders.inbox_dir = FolderFd(::open(inbox.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
  }

  std::string path = mission_note_path(vault, p);
  auto& listed = folders.inbox_entries;
  // sizeof counts the terminating zero, hence the -1: seven characters for "/Inbox/". With the
  // vault "/v" this gives 9, where the bare file name starts in "/v/Inbox/Mission - ...".
  const std::size_t name_at = vault.size() + sizeof "/Inbox/" - 1;
  // What the listing knows of the name at `at`: nothing without one, else its d_type
  // (DT_UNKNOWN) or that it is free (nullopt inside).
  auto listed_type = [&](const std::string& at) -> std::optional<std::optional<unsigned char>> {
    if (!listed) return std::nullopt;
    auto it = listed->find(std::string_view(at).substr(name_at));
    return it == listed->end() ? std::optional<unsigned char>{} : std::optional<unsigned char>{it->second};
  };
  std::optional<std::string> note;  // rendered only when a name is free
  // Gives the outcome when the note was created and nothing when the name is taken; any other
  // failure throws. It is called for at most two names, and the text rendered for the first is
  // reused for the second.
  auto claim = [&](const std::string& at) -> std::optional<IngestOutcome> {
    // A taken name (a file, folder or link) is refused by the claim too; looking first
    // spares a replay the rendering and the temporary file.
    auto known = listed_type(at);
    // lstat does not follow links, so even a dangling link counts as a taken name.
    if (known ? known->has_value() : [&] { struct stat st{}; return ::lstat(at.c_str(), &st) == 0; }())
      return std::nullopt;
    if (!note) note = render_mission_note(p, expert, paid_at);
    auto err = fs::create_new(at, *note);
    // Keeps the listing current, so a later request of the same poll that arrives at this name
    // finds it taken. DT_UNKNOWN also covers a file that appeared after the listing was made.
    if (listed) listed->emplace(at.substr(name_at), err ? DT_UNKNOWN : DT_REG);
    if (!err) {
      // Tells the memo what was just written, so that recognising a replay need not read the
      // unchanged file back.
      note_memo().wrote(at, *note, p.missionId);
      return IngestOutcome{IngestOutcome::Kind::Ingested, at};
    }
    // file_exists means something took the name between the look and the creation; it is handled
    // like a name that was taken from the start.
    if (*err != std::errc::file_exists) fail_fs(*err);
    return std::nullopt;
  };
  // A note of this mission at `at`, as the mission lookup finds one: a regular file (no
  // link, folder or pipe is opened), whole valid UTF-8, its frontmatter mission_id equal;
  // read only when it changed since this process last read or wrote it.
  auto of_mission = [&](const std::string& at) {
    // With the folder open, the bare name is passed along with its descriptor; otherwise the full
    // path has to do.
    if (folders.inbox_dir.get() >= 0) return note_memo().is_note_of(at, p.missionId, folders.inbox_dir.get(), at.c_str() + name_at);
    return note_memo().is_note_of(at, p.missionId);
  };
  if (auto done = claim(path)) return *done;
  // The name is taken: by this mission (a replay), or by another mission of the same
  // client for the same service, which then gets a name of its own.
  if (of_mission(path)) return {IngestOutcome::Kind::AlreadyExisted, path};
  // Cuts the three characters of ".md" and adds the id: "Mission - Audit - jean.md" becomes
  // "Mission - Audit - jean - msn_abc123.md".
  std::string own = path.substr(0, path.size() - 3) + " - " + p.missionId + ".md";
  if (auto done = claim(own)) return *done;
  // This name contains the mission's own id, so finding it taken is reported as a replay without
  // reading the file.
  return {IngestOutcome::Kind::AlreadyExisted, own};
}

}  // namespace velto::mission_inbox
