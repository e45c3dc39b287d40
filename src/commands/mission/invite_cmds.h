// Mission invites: a Mission note encrypted on this machine (AES-256-GCM, fresh key),
// deposited with the relay as ciphertext, and handed on as a link that carries the
// relay's token in its path and the key in its fragment; and the recipient's side, which
// fetches the envelope, decrypts it and saves the brief into `Inbox`. The key never
// reaches the relay. Errors are CommandError with the answer's text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "a2a/relay_client.h"
#include "core/crypto.h"
#include "core/http.h"
#include "core/json.h"

namespace velto::commands::mission {

// The page that opens an invite link; a build may set another https address.
#ifdef VELTO_INVITE_PAGE_BASE
inline constexpr const char* INVITE_PAGE_BASE = VELTO_INVITE_PAGE_BASE;
#else
inline constexpr const char* INVITE_PAGE_BASE = "https://velto.app/invite";
#endif

// The label that opens the associated data: the scheme and its version (27 bytes).
inline constexpr std::string_view INVITE_AAD_LABEL = "velto-mission-invite-aes-v1";
// The largest resolve answer read.
inline constexpr std::size_t MAX_INVITE_ANSWER_BYTES = std::size_t{64} << 20;

// The label, a zero byte, "mission_brief", a zero byte, the trimmed mission id.
std::string invite_aad(std::string_view mission_id);
// Throws "Invite payload key has an invalid length." unless the key is 32 bytes.
crypto::Aes256Gcm invite_cipher(std::string_view key);

// Unpadded base64url texts: the 32-byte key, the 12-byte nonce, the ciphertext (as long
// as the text) and the 16-byte tag.
struct EncryptedInvite {
  std::string key, nonce, ciphertext, tag;
};
EncryptedInvite encrypt_invite_markdown(std::string_view markdown, std::string_view mission_id);

// SHA-256 hex of the e-mail trimmed and with A-Z lowered (other letters kept).
std::string email_hash(std::string_view email);
// The relay base (of the credentials, else the built-in one) with the path after one "/".
std::string relay_invite_url(std::string_view path);
std::string relay_invite_url(std::string_view path, const std::optional<a2a::A2ASyncState>& credentials);
// The settings of every invite request: the relay client's (20 s).
a2a::RelayClient invite_http_client();
// "{INVITE_PAGE_BASE}/{token}#key={key}".
std::string invite_url_with_key(std::string_view token, std::string_view key);

struct MissionInviteMintRequest {
  std::string vaultPath, missionId, recipientEmail;
};
// An object (other members ignored) or an array of the three texts; json::DecodeError.
MissionInviteMintRequest read_mint_request(const json::Json& value);

struct InviteMintResult {
  std::string token, inviteUrl;
};
json::Json to_json(const InviteMintResult& result);
// The relay request of a mint: POST to "/invite/mint" with `Authorization`, then
// `X-Velto-Address`, then the JSON content type; the seven body members in byte order.
http::Request invite_mint_request(const a2a::A2ASyncState& credentials, std::string_view mission_id,
                                  std::string_view recipient_email, const EncryptedInvite& invite,
                                  std::string_view expires_at);
InviteMintResult invite_mint_for_mission(const MissionInviteMintRequest& request,
                                         const a2a::RelayClient& client = invite_http_client());

struct MissionInviteResolvePayload {
  std::string token, kind, missionId, missionCiphertext, missionNonce, missionTag;
};
// An object (other members ignored) or an array of the six texts; json::DecodeError.
MissionInviteResolvePayload read_resolve_payload(const json::Json& value);

// The brief as UTF-8 text, authenticated under the envelope's mission id.
std::string decrypt_invite_markdown(std::string_view key, const MissionInviteResolvePayload& payload);

struct InviteResolveResult {
  std::string token, missionId, missionTitle, path;
  bool alreadyExisted = false;
};
json::Json to_json(const InviteResolveResult& result);

// Decrypts, checks the brief's own mission id against the envelope's, and saves it as a
// new file in `Inbox` unless a note of that mission is already in the vault.
InviteResolveResult write_resolved_invite_mission(const std::string& vault, const MissionInviteResolvePayload& payload,
                                                  std::string_view key);
// ASCII letters, digits, spaces, "_" and "-" kept (anything else becomes "-"), spaces
// collapsed, "-" and spaces cut from the ends, at most 120 characters; "Mission" when empty.
std::string sanitize_invite_filename_segment(std::string_view text);

InviteResolveResult invite_resolve_token(const std::string& vault, const std::string& token, const std::string& key,
                                         const a2a::RelayClient& client = invite_http_client());

}  // namespace velto::commands::mission
