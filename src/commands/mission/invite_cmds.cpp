/*
 * Creates and redeems encrypted mission invites. Minting finds the mission's note, seals it under
 * a new key, posts the sealed parts to the relay and joins the returned token with the key into a
 * link. Resolving fetches the envelope by token, opens it with the key from the link, checks that
 * envelope and brief name the same mission, and writes the brief to `Inbox` unless the vault
 * already has that mission. Both directions share the associated data from invite_aad, so the two
 * sides must build it identically. Arguments are checked before the relay is contacted, and
 * nothing is written to the vault until decryption has succeeded.
 */
#include "commands/mission/invite_cmds.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "core/encoding.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/http.h"
#include "core/text.h"
#include "core/time.h"
#include "lib/dispatcher.h"
#include "mission_cycle/error.h"
#include "mission_cycle/mission_note.h"
#include "vault/edit/boundary.h"

namespace velto::commands::mission {
namespace {

using json::Json;

// 604,800 seconds. Multiplied by 1,000,000,000 it is about 6.05e14 nanoseconds, which leaves ample
// room in 64 bits when added to the current time.
constexpr std::int64_t kInviteLifetimeSeconds = 7 * 24 * 3600;
// Past this many taken names in `Inbox` the resolution gives up rather than walk on.
constexpr int kMaxNameTries = 1000;

// With the error_code overload, a missing or unreadable path gives false instead of throwing, so
// callers can answer with their own text.
bool folder_exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// Strips every double quote from both ends.
std::string_view strip_quotes(std::string_view s) {
  while (!s.empty() && s.front() == '"') s.remove_prefix(1);
  while (!s.empty() && s.back() == '"') s.remove_suffix(1);
  return s;
}

// The value after `prefix` on a trimmed line: trimmed, quotes stripped, trimmed again.
std::string_view quoted_value_after(std::string_view line, std::string_view prefix) {
  // The caller must have checked that the line starts with the prefix. The second trim removes
  // spaces that stood inside the quotes: `title: " Plan "` gives `Plan`.
  return text::trim_view(strip_quotes(text::trim_view(line.substr(prefix.size()))));
}

// Each character (code point) of the first `max_chars` kept when it is an ASCII letter,
// digit, space, "_" or "-", else one "-". The text is valid UTF-8.
std::string map_file_name_chars(std::string_view s, std::size_t max_chars = std::string_view::npos) {
  std::string out;
  std::size_t chars = 0;
  // chars counts characters while i counts bytes, so the limit never cuts a multi-byte character
  // in half. "é" takes two bytes but yields one "-".
  for (std::size_t i = 0; i < s.size() && chars < max_chars; ++chars) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
                      c == '_' || c == '-';
    out += keep ? static_cast<char>(c) : '-';
    ++i;
    while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;  // the rest of a sequence
  }
  return out;
}

// Takes the first line, anywhere in the brief, that begins with either spelling and has a value.
// An empty one such as `mission_id: ""` is passed over and the search goes on.
std::string brief_mission_id(const std::vector<std::string_view>& lines) {
  for (std::string_view raw : lines) {
    std::string_view line = text::trim_view(raw);
    for (std::string_view key : {std::string_view("mission_id:"), std::string_view("missionId:")}) {
      if (!line.starts_with(key)) continue;
      if (auto v = quoted_value_after(line, key); !v.empty()) return std::string(v);
    }
  }
  fail("mission invite payload is missing mission_id");
}

// Whichever comes first wins, a `title:` line or a "# " heading, provided it has text. An empty
// `title: ""` therefore falls through to a later heading, and a brief with neither gets the
// fallback.
std::string brief_title(const std::vector<std::string_view>& lines, const std::string& fallback) {
  for (std::string_view raw : lines) {
    std::string_view line = text::trim_view(raw);
    std::string_view v;
    if (line.starts_with("title:")) v = quoted_value_after(line, "title:");
    else if (line.starts_with("# ")) v = text::trim_view(line.substr(2));
    if (!v.empty()) return std::string(v);
  }
  return fallback;
}

// The note that already holds this mission, if any.
std::optional<std::string> existing_mission_note(const std::string& vault, const std::string& mission_id) {
  try {
    return mission_cycle::find_mission_note(vault, mission_id);
  } catch (const mission_cycle::CycleError& e) {
    // Only NotFound means the mission is new here. Other lookup failures must stop the resolve, or
    // a second note could be written for a mission whose existing note could not be looked up.
    if (e.kind == mission_cycle::CycleError::Kind::NotFound) return std::nullopt;
    throw CommandError(e.what());
  }
}

// Claims the first free name of "{segment}.md", "{segment} - {suffix}.md",
// "{segment} - {suffix} 2.md", ...: every name is taken with create_new, so no file is
// ever replaced, also when two resolutions of one invite race.
std::string claim_inbox_note(const std::string& inbox, const std::string& segment, const std::string& suffix,
                             std::string_view brief) {
  std::error_code last;
  // n = 0 tries the plain name, n = 1 adds the suffix, and from n = 2 the number is added as well,
  // so the numbering starts at 2.
  for (int n = 0; n < kMaxNameTries; ++n) {
    std::string name = n == 0   ? segment
                       : n == 1 ? fmt::format("{} - {}", segment, suffix)
                                : fmt::format("{} - {} {}", segment, suffix, n);
    std::string path = fmt::format("{}/{}.md", inbox, name);
    auto err = fs::create_new(path, brief);
    if (!err) return path;
    // Only a taken name is worth another try. Errors such as a full disk or a denied write would
    // come back for the next name too, so they end the loop at once.
    if (*err != std::errc::file_exists) throw CommandError(fs::error_text(*err));
    last = *err;
  }
  // Reached when all 1000 names were taken, so last holds the file_exists error.
  throw CommandError(fs::error_text(last));
}

http::Request invite_request(std::string url) {
  http::Request req;
  req.url = std::move(url);
  return req;
}

// The body comes from the server and may be in any encoding, so it is made valid UTF-8 before it
// goes into the error text.
[[noreturn]] void fail_status(const http::Response& resp, std::string_view body) {
  fail("invite relay returned {}: {}", resp.status, text::utf8_lossy(body));
}

Json parse_relay_answer(std::string_view body) {
  // A repeated member is refused: the relay's answer has one meaning or none.
  return json::parse(body, {.reject_duplicate_keys = true});
}

// The registrar is a static object, so the command is registered when the program starts. Relay
// settings held in the app state take precedence over the default client.
const lib::CommandRegistrar mint_cmd("invite_mint_for_mission", [](lib::Context& c) -> Json {
  return to_json(invite_mint_for_mission(c.args.read_record("request", read_mint_request),
                                         c.app.relay_calls.value_or(invite_http_client())));
});

const lib::CommandRegistrar resolve_cmd("invite_resolve_token", [](lib::Context& c) -> Json {
  return to_json(invite_resolve_token(c.args.text("vaultPath"), c.args.text("token"), c.args.text("key"),
                                      c.app.relay_calls.value_or(invite_http_client())));
});

}  // namespace

std::string invite_aad(std::string_view mission_id) {
  // Trimmed here so that minting and opening agree even if one side passes the id with outer
  // spaces.
  const std::string_view id = text::trim_view(mission_id);
  std::string aad;
  // The 15 is two zero bytes plus the 13 characters of "mission_brief". For the id "msn_demo1" the
  // total is 27 + 15 + 9 = 51 bytes.
  aad.reserve(INVITE_AAD_LABEL.size() + 15 + id.size());
  aad += INVITE_AAD_LABEL;
  // Appended as a character on purpose: as a string literal, "\0" would add nothing. The zero
  // bytes keep the three parts apart, so text cannot move from one into the next and give the same
  // data.
  aad += '\0';
  aad += "mission_brief";
  aad += '\0';
  aad += id;
  return aad;
}

crypto::Aes256Gcm invite_cipher(std::string_view key) {
  auto cipher = crypto::Aes256Gcm::with_key(key);
  if (!cipher) fail("Invite payload key has an invalid length.");
  return std::move(*cipher);
}

EncryptedInvite encrypt_invite_markdown(std::string_view markdown, std::string_view mission_id) {
  // A GCM nonce must not repeat under one key. Drawing a new key for each invite, as well as a
  // random nonce, keeps two invites from sharing the pair.
  std::string key = crypto::random_bytes(crypto::kAes256KeySize);
  const std::string nonce = crypto::random_bytes(crypto::kGcmNonceSize);
  const std::string aad = invite_aad(mission_id);
  std::optional<std::string> sealed;
  {
    const crypto::Aes256Gcm cipher = invite_cipher(key);
    sealed = cipher.seal(nonce, markdown, aad);
  }
  if (!sealed) {
    crypto::wipe(key);
    fail("Could not encrypt invite payload.");
  }
  const std::string_view all(*sealed);
  // seal puts the tag after the ciphertext, and the envelope carries them as separate members. A
  // note of 100 bytes gives 116 sealed bytes: 0 to 99 are ciphertext and 100 to 115 the tag.
  const std::size_t body = all.size() - crypto::kGcmTagSize;
  EncryptedInvite out{encoding::base64url(key), encoding::base64url(nonce), encoding::base64url(all.substr(0, body)),
                      encoding::base64url(all.substr(body))};
  // Clears the raw key bytes. The base64url copy in out lives on because the link needs it.
  crypto::wipe(key);
  return out;
}

// Trimming and lowering come before hashing, so spellings that differ in outer spaces or ASCII
// case give the same hash. Changing either step would stop new hashes from matching those already
// sent.
std::string email_hash(std::string_view email) { return crypto::sha256_hex(text::ascii_lower(text::trim_view(email))); }

std::string relay_invite_url(std::string_view path, const std::optional<a2a::A2ASyncState>& credentials) {
  // Without stored credentials the built-in relay is used, so an invite can be resolved on a
  // machine that has none.
  const std::string base = a2a::relay_base(credentials ? credentials->relayUrl : a2a::DEFAULT_RELAY_URL);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  return fmt::format("{}/{}", base, path);
}

std::string relay_invite_url(std::string_view path) { return relay_invite_url(path, a2a::read_sync_state()); }

a2a::RelayClient invite_http_client() { return a2a::relay_client(); }

// The part after "#" is a URL fragment, which browsers do not send to the server. Moving the key
// into the path or query would hand it to whoever serves the page.
std::string invite_url_with_key(std::string_view token, std::string_view key) {
  return fmt::format("{}/{}#key={}", INVITE_PAGE_BASE, token, key);
}

MissionInviteMintRequest read_mint_request(const Json& value) {
  json::RecordReader r(value, "MissionInviteMintRequest", {"vaultPath", "missionId", "recipientEmail"});
  MissionInviteMintRequest out;
  out.vaultPath = r.req_string("vaultPath");
  out.missionId = r.req_string("missionId");
  out.recipientEmail = r.req_string("recipientEmail");
  return out;
}

Json to_json(const InviteMintResult& r) { return Json{{"token", r.token}, {"inviteUrl", r.inviteUrl}}; }

http::Request invite_mint_request(const a2a::A2ASyncState& credentials, std::string_view mission_id,
                                  std::string_view recipient_email, const EncryptedInvite& invite,
                                  std::string_view expires_at) {
  http::Request req = invite_request(relay_invite_url("/invite/mint", credentials));
  req.method = "POST";
  // Marks the request as carrying the bearer token, which limits the addresses it may be sent to.
  req.carries_secret = true;
  req.headers = {{"Authorization", "Bearer " + credentials.token},
                 {"X-Velto-Address", credentials.address},
                 {"Content-Type", "application/json"}};
  // The body takes ciphertext, nonce and tag from the invite but leaves out invite.key, and the
  // recipient appears only as a hash. Keep both true when adding members.
  req.body = json::dump_compact(json::sorted(Json{{"expiresAt", expires_at},
                                                  {"fromAddress", text::ascii_lower(credentials.address)},
                                                  {"missionCiphertext", invite.ciphertext},
                                                  {"missionId", mission_id},
                                                  {"missionNonce", invite.nonce},
                                                  {"missionTag", invite.tag},
                                                  {"toEmailHash", email_hash(recipient_email)}}));
  return req;
}

InviteMintResult invite_mint_for_mission(const MissionInviteMintRequest& request, const a2a::RelayClient& client) {
  if (!folder_exists(request.vaultPath)) fail("Vault path does not exist: {}", request.vaultPath);
  // This one trimmed id is used for the note lookup, the associated data and the request body.
  // They must agree, because the recipient rebuilds the associated data from the id in the
  // envelope.
  const std::string mission_id = text::trim(request.missionId);
  if (mission_id.empty()) fail("Mission id is required.");
  const std::string email = text::trim(request.recipientEmail);
  if (email.empty()) fail("Recipient email is required.");
  // Read once and passed on, so that the relay address, the token and the sender's address in the
  // request all come from the same stored state.
  const auto credentials = a2a::read_sync_state();
  if (!credentials) fail("A2A relay credentials are required before creating an invite.");

  std::string note_path;
  try {
    note_path = mission_cycle::find_mission_note(request.vaultPath, mission_id);
  } catch (const mission_cycle::CycleError& e) {
    fail("Mission note not found: {}", e.what());
  }
  std::error_code ec;
  const std::string note = fs::read_file(note_path, ec);
  if (ec) fail("Could not read mission note: {}", fs::error_text(ec));
  // The recipient's side refuses text that is not UTF-8, so such a note is stopped here, before an
  // invite is made that could not be opened.
  if (!text::is_valid_utf8(note)) fail("Could not read mission note: stream did not contain valid UTF-8");
  const EncryptedInvite invite = encrypt_invite_markdown(note, mission_id);

  const auto now_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::string expires_at = time::format_instant(now_ns + kInviteLifetimeSeconds * 1'000'000'000);

  // The bearer token goes only to https, or to plain http on this machine: a refused
  // address reads as a failed transfer does.
  http::Response resp;
  try {
    resp = http::call(invite_mint_request(*credentials, mission_id, email, invite, expires_at), client);
  } catch (const http::CallError& e) {
    fail("invite mint failed: {}", e.what());
  }
  // Any status from 200 to 299 counts as success. Others are reported with the relay's own body
  // text.
  if (resp.status < 200 || resp.status > 299) fail_status(resp, resp.body);
  std::string token;
  // Malformed JSON, a repeated member and a missing or wrongly typed token all end in the same
  // "could not parse" error.
  try {
    const Json answer = parse_relay_answer(resp.body);
    json::RecordReader r(answer, "RelayMintResponse", {"token"});
    token = r.req_string("token");
  } catch (const std::exception& e) {
    fail("could not parse invite response: {}", e.what());
  }
  // The token goes into the link's path as it is: anything but URL-safe characters could
  // end the path early or bring a fragment of the relay's own ("#key=...").
  if (!text::url_safe_token(token)) fail("could not parse invite response: token is not URL-safe");
  // The key joins the token only now, after the relay has answered, and leaves this function only
  // inside the link.
  return {token, invite_url_with_key(token, invite.key)};
}

MissionInviteResolvePayload read_resolve_payload(const Json& value) {
  json::RecordReader r(value, "MissionInviteResolvePayload",
                       {"token", "kind", "missionId", "missionCiphertext", "missionNonce", "missionTag"});
  MissionInviteResolvePayload p;
  p.token = r.req_string("token");
  p.kind = r.req_string("kind");
  p.missionId = r.req_string("missionId");
  p.missionCiphertext = r.req_string("missionCiphertext");
  p.missionNonce = r.req_string("missionNonce");
  p.missionTag = r.req_string("missionTag");
  return p;
}

std::string decrypt_invite_markdown(std::string_view key_text, const MissionInviteResolvePayload& p) {
  std::string fault;
  // Strict decoding after trimming, so spaces around a pasted key do no harm. The same error text
  // serves the key, nonce, ciphertext and tag, so it does not show which of them was malformed.
  auto decode = [&fault](std::string_view t) {
    auto bytes = encoding::unbase64url_strict(text::trim_view(t), fault);
    if (!bytes) fail("invalid invite key payload: {}", fault);
    return std::move(*bytes);
  };
  std::string key = decode(key_text);
  // The destructor clears the decoded key on each way out, including the throws below. It holds a
  // reference, so it must be declared after key in order to be destroyed before it.
  struct Wipe {
    std::string& s;
    ~Wipe() { crypto::wipe(s); }
  } wipe_key{key};
  const std::string nonce = decode(p.missionNonce);
  std::string sealed = decode(p.missionCiphertext);
  const std::string tag = decode(p.missionTag);
  if (nonce.size() != crypto::kGcmNonceSize) fail("Invite payload nonce has an invalid length.");
  if (tag.size() != crypto::kGcmTagSize) fail("Invite payload tag has an invalid length.");
  // Restores the layout that seal produced, ciphertext followed by tag, undoing the split made in
  // encrypt_invite_markdown.
  sealed += tag;
  // The mission id is not encrypted but it is authenticated: an envelope whose id was changed
  // fails to open.
  const std::string aad = invite_aad(p.missionId);
  auto plain = invite_cipher(key).open(nonce, sealed, aad);
  // A wrong key and a changed ciphertext, nonce, tag or mission id all end here. GCM does not tell
  // which one it was.
  if (!plain) fail("Invite payload integrity check failed.");
  if (!text::is_valid_utf8(*plain)) fail("Invite payload is not valid UTF-8.");
  return std::move(*plain);
}

Json to_json(const InviteResolveResult& r) {
  return Json{{"token", r.token},
              {"missionId", r.missionId},
              {"missionTitle", r.missionTitle},
              {"path", r.path},
              {"alreadyExisted", r.alreadyExisted}};
}

InviteResolveResult write_resolved_invite_mission(const std::string& vault, const MissionInviteResolvePayload& p,
                                                  std::string_view key) {
  const std::string brief = decrypt_invite_markdown(key, p);
  // The lines are views into brief, so brief must outlive them.
  const auto lines = mission_cycle::split_lines(brief);
  // This id has been trimmed and unquoted, while the envelope's is compared as it came. An
  // envelope id with outer spaces can therefore decrypt, since invite_aad trims it, and still be
  // refused as a mismatch.
  const std::string brief_id = brief_mission_id(lines);
  // Byte for byte: the relay names the mission, the brief must name the same one.
  if (brief_id != p.missionId)
    fail("mission invite id mismatch: envelope has {}, content has {}", p.missionId, brief_id);
  const std::string title = brief_title(lines, p.missionId);
  InviteResolveResult out{p.token, p.missionId, title, "", false};
  // Resolving the same invite again returns the note already in the vault and leaves its content
  // alone. The title in the answer is still the brief's, which may differ from that note's.
  if (auto existing = existing_mission_note(vault, p.missionId)) {
    out.path = text::utf8_lossy(*existing);
    out.alreadyExisted = true;
    return out;
  }
  const std::string inbox = vault + "/Inbox";
  // A pulled vault can hold an `Inbox` link that leads out of it: checked before any
  // folder is made where it points.
  if (auto escape = velto::vault::path_escapes_vault(vault, inbox)) throw CommandError(*escape);
  if (auto err = fs::create_dirs(inbox)) throw CommandError(fs::error_text(*err));
  // The title "Q3: Plan/Notes" gives "Mission - Q3- Plan-Notes". With a token beginning
  // "abcd1234", the names tried are that one, then "Mission - Q3- Plan-Notes - abcd1234", then the
  // same with " 2" added.
  const std::string segment = sanitize_invite_filename_segment(fmt::format("Mission - {}", title));
  // The token here is the one in the relay's answer, so it too is mapped: a "/" in it becomes "-"
  // and cannot add a folder to the path.
  out.path = text::utf8_lossy(claim_inbox_note(inbox, segment, map_file_name_chars(p.token, 8), brief));
  return out;
}

std::string sanitize_invite_filename_segment(std::string_view raw) {
  const std::string mapped = map_file_name_chars(raw);
  std::string joined;
  // Mapping has already turned tabs and line breaks into "-", so only runs of spaces are left to
  // collapse: "a  b" becomes "a b", but "a", tab, "b" becomes "a-b".
  for (std::string_view piece : text::split_whitespace(mapped)) {
    if (!joined.empty()) joined += ' ';
    joined += piece;
  }
  std::string_view s = joined;
  while (!s.empty() && s.front() == '-') s.remove_prefix(1);
  while (!s.empty() && s.back() == '-') s.remove_suffix(1);
  s = text::trim_view(s);
  if (s.empty()) return "Mission";
  // After mapping, the text is pure ASCII, so cutting at 120 bytes cannot split a character.
  return std::string(s.substr(0, 120));
}

InviteResolveResult invite_resolve_token(const std::string& vault, const std::string& token_arg,
                                         const std::string& key_arg, const a2a::RelayClient& client) {
  if (!folder_exists(vault)) fail("Vault path does not exist: {}", vault);
  const std::string token = text::trim(token_arg);
  if (token.empty()) fail("Invite token is required.");
  const std::string key = text::trim(key_arg);
  if (key.empty()) fail("Invite key is required.");
  // The token is one path segment: "/", "?", "#" or ".." would send the request elsewhere.
  if (!text::url_safe_token(token)) fail("Invite token is invalid.");

  http::Response resp;
  try {
    // Only the token goes into the request. The key stays here and is used after the answer
    // arrives.
    resp = http::call(invite_request(relay_invite_url(fmt::format("/invite/resolve/{}", token))), client,
                      {.cap = MAX_INVITE_ANSWER_BYTES});
  } catch (const http::CallError& e) {
    // Going over the size cap is reported as an unreadable payload, with the limit named, and not
    // as a failed transfer.
    if (e.kind == http::CallError::Kind::TooLarge)
      fail("could not parse invite payload: answer exceeds {} bytes", MAX_INVITE_ANSWER_BYTES);
    fail("invite resolve failed: {}", e.what());
  }
  if (resp.status < 200 || resp.status > 299) fail_status(resp, resp.body);
  MissionInviteResolvePayload payload;
  try {
    payload = read_resolve_payload(parse_relay_answer(resp.body));
  } catch (const std::exception& e) {
    fail("could not parse invite payload: {}", e.what());
  }
  // Checked before decryption, so an envelope of another kind is refused by name and nothing is
  // written.
  if (payload.kind != "mission_brief") fail("Unsupported invite payload.");
  return write_resolved_invite_mission(vault, payload, key);
}

}  // namespace velto::commands::mission
