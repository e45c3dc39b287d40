/*
 * Certifies a mission by writing a verdict into its Markdown note, for a paid mission after a
 * signed HTTP call. certify_mission checks its arguments, then either records a fixed local answer
 * or loads credentials and identity, signs the serialised body, posts it and parses the reply. The
 * verdict reaches the note through update_mission_frontmatter, which finds the file by its
 * mission_id and replaces it. Failures up to the signature throw and leave the note alone; those
 * from the address check to the parsed reply go through fail_marked, which tries to record them in
 * the note first.
 */
#include "mission_certify/certify.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "a2a/sync_state.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/http_call.h"
#include "core/log.h"
#include "core/text.h"
#include "core/time.h"
#include "core/walk.h"
#include "identity/envelope.h"
#include "identity/keychain.h"
#include "mission_certify/frontmatter_scalar.h"
#include "mission_certify/note_rewrite.h"
#include "mission_cycle/mission_note.h"
#include "platform/secret_store.h"

namespace velto::mission_certify {
namespace {

using json::Json;


[[noreturn]] void fail(std::string message) { throw CertifyError(std::move(message)); }

// Accepts lower-case digits only, so the caller has to fold the case first.
bool is_hex_address(std::string_view s) {
  if (s.size() != 16 && s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Removes every quote at both ends, not one matching pair, so an unpaired quote goes too. Text
// made only of quotes ends up empty, which is why each loop tests for that before looking at a
// character.
std::string_view strip_all(std::string_view s, char quote) {
  while (!s.empty() && s.front() == quote) s.remove_prefix(1);
  while (!s.empty() && s.back() == quote) s.remove_suffix(1);
  return s;
}

// Any `mission_id:` line of the YAML text (indentation ignored) naming `id`.
bool yaml_names_mission(std::string_view yaml, std::string_view id) {
  for (std::string_view line : mission_cycle::split_lines(yaml)) {
    std::string_view l = text::trim_start_view(line);
    // The colon must follow the key at once: `mission_id : x` is not a match. The 11 below is the
    // length of this prefix.
    if (!text::starts_with(l, "mission_id:")) continue;
    std::string_view v = text::trim_view(l.substr(11));
    // Double quotes go first, then single ones: "'x'" gives x, while '"x"' keeps its double quotes
    // and does not match. A line with another value does not end the search.
    if (strip_all(strip_all(v, '"'), '\'') == id) return true;
  }
  return false;
}

// Builds the test that first_matching_note applies to the beginning of each file. The returned
// function holds `id` as a view, so the text behind it must outlive the function.
mission_cycle::NoteProber certified_note_prober(std::string_view id) {
  using mission_cycle::NoteProbe;
  return [id](std::string_view bytes, bool eof) {
    // Four bytes are enough to refuse a file that does not open with the frontmatter line, without
    // reading further. A shorter buffer cannot tell yet and goes on to the next test.
    if (bytes.size() >= 4 && !text::starts_with(bytes, "---\n")) return NoteProbe::NoMatch;
    // The first "\n---" after the opening line closes the block: once it is in the buffer
    // the bounds are those of the whole file.
    if (!eof && (bytes.size() < 4 || bytes.find("\n---", 4) == std::string_view::npos)) return NoteProbe::NeedMore;
    // Only the text between the bounds is searched, so a `mission_id:` line in the body of a note
    // never matches. An unclosed block gets here only at the end of the file.
    auto b = frontmatter_bounds(bytes);
    if (!b || !yaml_names_mission(bytes.substr(b->yaml_start, b->yaml_end - b->yaml_start), id))
      return NoteProbe::NoMatch;
    return NoteProbe::Match;
  };
}

// The explicit length 3 is needed: built from the bare literal, the view would stop before the NUL
// and never look for it. A line break in a header value would end that header and begin another.
bool has_line_break_or_nul(std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// The relay call's failures after the request left: the note records them, then the
// command answers with the same text.
[[noreturn]] void fail_marked(const std::string& vault, std::string_view id, const CertificatePayload& c,
                              std::string message) {
  // Also serves the address and token checks just before the call. The marker logs its own
  // CertifyError instead of passing it on, so a note that cannot be written does not hide the
  // message thrown next.
  mark_mission_certification_failed(vault, id, c, message);
  fail(std::move(message));
}

}  // namespace

std::string iso_now() { return time::now_plus_offset(); }

// Goes from file to JSON to address to key, with a separate message for each step. Parse and
// keychain errors are turned into CertifyError on the way.
identity::Identity load_certifying_identity(const std::string& vault) {
  const std::string path = (std::filesystem::path(vault) / "_velto" / "identity.signed.json").string();
  std::error_code ec;
  std::string text = fs::read_file(path, ec);
  if (ec) fail(fmt::format("failed to read {}: {}", path, fs::error_text(ec)));
  Json doc;
  try {
    doc = json::parse(text);
  } catch (const json::ParseError& e) {
    fail(fmt::format("invalid identity envelope: {}", e.what()));
  }
  auto stored = identity::envelope::stored_address(doc);
  if (!stored) fail("identity envelope is missing address");
  // The envelope holds the 64-hex local address, which is also the keychain account; a
  // 16-hex relay address is accepted as well and looked up as it is.
  const std::string address = text::ascii_lower(text::trim(*stored));
  // Tested after trimming and folding because this exact text becomes the account name:
  // 00112233445566AA is looked up as 00112233445566aa.
  if (!is_hex_address(address)) fail("identity envelope address is invalid");
  std::optional<identity::Identity> id;
  try {
    id = identity::keychain::load(*platform::secret_store(), address);
  } catch (const identity::keychain::KeychainError& e) {
    fail(fmt::format("keychain load failed: {}", e.what()));
  }
  // An absent entry comes back as an empty optional, apart from a store that failed, which throws
  // above.
  if (!id) fail(fmt::format("no Keychain entry for address {}. Re-run onboarding to repair.", address));
  return std::move(*id);
}

// Gathers the paths first and probes the files afterwards. The result of the probing is an index
// into `candidates`, so the list must keep its walk order.
std::optional<std::string> find_certified_note(const std::string& vault, std::string_view id) {
  std::vector<std::string> candidates;
  fs::WalkOptions options;
  // Depth 1 to 6: the vault's own entries are level 0 of the walk. The per-vault machine
  // state under `.velto` holds snapshots of the mission note with the same `mission_id`:
  // rewriting one of those would leave the note itself uncertified.
  options.max_depth = 5;
  options.skip_folders = {".velto"};
  fs::walk(vault, options, [&](const fs::WalkEntry& e) {
    // The size test leaves out a file named just ".md".
    if (e.kind == fs::WalkKind::File && e.name.size() > 3 && text::ends_with(e.name, ".md"))
      candidates.push_back(e.path);
    return fs::WalkStep::Continue;
  });
  auto best = mission_cycle::first_matching_note(candidates, certified_note_prober(id));
  if (!best) return std::nullopt;
  return candidates[*best];
}

std::string update_mission_frontmatter(const std::string& vault, std::string_view id,
                                       const CertifyResponseBody& response, const CertificatePayload& certificate,
                                       std::string_view timestamp) {
  auto path = find_certified_note(vault, id);
  std::error_code ec;
  std::string note;
  if (path) note = fs::read_file(*path, ec);
  // A note that was found but can no longer be read gives the same message as no note at all.
  if (!path || ec) fail(fmt::format("no Mission note found in vault for mission_id={}", id));
  // The new text is complete before the file is touched, so a failure in the rewriting leaves the
  // note as it was.
  std::string updated = rewrite_mission_note_after_certification(note, response, certificate, timestamp);
  if (auto err = fs::atomic_write(*path, updated)) fail(fmt::format("failed to write {}: {}", *path, fs::error_text(*err)));
  return *path;
}

void mark_mission_certification_failed(const std::string& vault, std::string_view id,
                                       const CertificatePayload& certificate, std::string_view message) {
  // The failure takes the shape of a relay answer, so it goes through the same rewrite as a
  // success.
  CertifyResponseBody failed{"failed", false, std::string(message)};
  try {
    update_mission_frontmatter(vault, id, failed, certificate, iso_now());
  } catch (const CertifyError& e) {
    // Not thrown on, because the caller is about to report the failure that led here.
    log::warn(kLogTarget, "Mission certification failed, but local failure marker could not be written: {}", e.what());
  }
}

CertifyResponseBody certify_mission(const std::string& vault, const std::string& id,
                                    const CertificatePayload& certificate, bool local_only,
                                    const CertifyClient& client) {
  // Comes first because the identifier ends up in the request's URL; one such as "msn_../x" must
  // not get that far.
  if (!is_valid_mission_id(id)) fail("Invalid mission identifier.");
  // The trimmed copy serves this check only; the certificate goes on with the name as given.
  const std::string name = text::trim(certificate.expertName);
  if (name.empty() || name == "expert_test")
    fail("Cannot certify without a configured expert display name. Set it in Settings before signing.");

  if (local_only) {
    CertifyResponseBody local{"delivered", true, kLocalMessage};
    // A write failure is thrown here, unlike after the relay call: the note is the only record of
    // a local certification.
    update_mission_frontmatter(vault, id, local, certificate, iso_now());
    return local;
  }

  auto credentials = a2a::read_sync_state();
  if (!credentials) fail("A2A relay credentials are required before certifying paid missions.");
  const std::string address = text::ascii_lower(text::trim(credentials->address));
  if (address.empty()) fail("A2A expert address is required before certifying paid missions.");
  identity::Identity identity = load_certifying_identity(vault);
  // The body names this address and the identity's key signs it, so the two must belong together.
  // Nothing has been sent yet, and the note stays unmarked.
  if (identity.relay_address() != address) fail("A2A expert address does not match the vault identity.");

  std::string body;
  try {
    body = serialize_request_body({id, address, certificate});
  } catch (const Json::exception& e) {
    fail(fmt::format("serialization: {}", e.what()));
  }
  // The signature covers these exact bytes, and the same string is sent below. Serialising again
  // or changing `body` after this line could break the match.
  const std::string signature = identity.sign_hex(body);

  const char* env_base = std::getenv("VELTO_RELAY_BASE_URL");
  // The environment variable, when set, takes the place of the relay address in the credentials.
  const std::string url = CertifyEndpoint{env_base ? std::string(env_base) : credentials->relayUrl, id}.url();
  // The bearer token goes only over https, or plain http to this machine.
  if (auto why = http::check_update_address(url); !why.empty())
    fail_marked(vault, id, certificate, fmt::format("certify request failed: {}", why));
  // Checked before the request is built; the message names the header and does not show the token.
  if (has_line_break_or_nul(credentials->token))
    fail_marked(vault, id, certificate, "certify request failed: invalid header value for Authorization");

  http::Request req;
  req.method = "POST";
  req.url = url;
  req.headers = {{"X-Velto-Ed25519-Signature", signature},
                 {"X-Velto-Address", address},
                 {"Authorization", "Bearer " + credentials->token},
                 {"Content-Type", "application/json"}};
  req.body = body;
  req.carries_secret = true;
  http::Response resp;
  try {
    resp = http::call(std::move(req), client, {.cap = kMaxResponseBytes});
  } catch (const http::CallError& e) {
    using K = http::CallError::Kind;
    // Too large and Body mean that the answer had begun to arrive, so they get their own wording.
    // fail_marked does not return, so one kind cannot run on into the next.
    if (e.kind == K::TooLarge)
      fail_marked(vault, id, certificate,
                  fmt::format("could not read certify response body: response body exceeds {} bytes", kMaxResponseBytes));
    if (e.kind == K::Body) fail_marked(vault, id, certificate, fmt::format("could not read certify response body: {}", e.what()));
    fail_marked(vault, id, certificate, fmt::format("certify request failed: {}", e.what()));
  }
  // The reply may be quoted in the note and in the error, so it is made valid UTF-8 before any
  // use.
  const std::string reply = text::utf8_lossy(resp.body);
  // Tested before parsing, so a plain text refusal keeps its status: a 402 gives "Relay returned
  // 402: Payment required".
  if (resp.status < 200 || resp.status > 299)
    fail_marked(vault, id, certificate, fmt::format("Relay returned {}: {}", resp.status, reply));
  CertifyResponseBody answer;
  try {
    answer = read_certify_response(reply);
  } catch (const std::runtime_error& e) {  // json::ParseError or json::DecodeError
    fail_marked(vault, id, certificate, fmt::format("invalid certify response JSON: {} (body={})", e.what(), reply));
  }

  // The relay has already given its verdict. Throwing here would report a finished certification
  // as failed, so a note that cannot be updated is only logged.
  try {
    update_mission_frontmatter(vault, id, answer, certificate, iso_now());
  } catch (const CertifyError& e) {
    log::warn(kLogTarget, "Mission certified on Relay but local frontmatter update failed: {}", e.what());
  }
  return answer;
}

}  // namespace velto::mission_certify
