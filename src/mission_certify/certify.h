// Certification of a mission's deliverable: recorded in the mission note alone for a
// mission without payment, or signed with the vault identity's Ed25519 key and posted to
// the relay, whose verdict (or the failure of the call) is then written into the note.
#pragma once

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/http_call.h"
#include "identity/identity.h"
#include "mission_certify/records.h"

namespace velto::mission_certify {

// Every failure of the flow; `what()` is the text the command answers.
struct CertifyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kLogTarget = "velto_lib::mission_certify";
inline constexpr const char* kLocalMessage = "Local certification recorded without Stripe payout.";
// The relay's answer is read up to this size.
inline constexpr std::size_t kMaxResponseBytes = 1 << 20;

// Now in UTC: "+00:00", seconds always, a fraction of 3, 6 or 9 digits only when not zero.
std::string iso_now();

// The identity named by `<vault>/_velto/identity.signed.json`: its address (top-level
// text, else `unsigned.address`), trimmed and ASCII-lowered, must be 16 or 64 hex
// characters, and the keychain account of that text holds the key. Throws CertifyError.
identity::Identity load_certifying_identity(const std::string& vault);

// The mission note the certification rewrites: the first `.md` file at depth 1 to 6 in
// walk order (links not followed, `.velto` folders not entered) that opens with exactly
// "---\n" and whose frontmatter has a `mission_id:` line (quotes stripped) equal to `id`.
// Nothing when there is none.
std::optional<std::string> find_certified_note(const std::string& vault, std::string_view id);

// Finds the note and replaces it whole with its rewrite (mode kept, no partial file).
// Returns its path; throws CertifyError "no Mission note found in vault for
// mission_id={}" or "failed to write {}: {}".
std::string update_mission_frontmatter(const std::string& vault, std::string_view id,
                                       const CertifyResponseBody& response, const CertificatePayload& certificate,
                                       std::string_view timestamp);

// Best effort: the note records a failed attempt with `message`; a failure here is only
// logged.
void mark_mission_certification_failed(const std::string& vault, std::string_view id,
                                       const CertificatePayload& certificate, std::string_view message);

// The settings of the relay call: 30 s for the whole request, body included. A test
// passes its own (a shorter limit, a loopback server's certificate).
using CertifyClient = http::CallSettings;
inline CertifyClient certify_client() { return {std::chrono::milliseconds(30000), {}}; }

// The whole flow: every check before any traffic, then the signed call. Throws
// CertifyError with the answer's text.
CertifyResponseBody certify_mission(const std::string& vault, const std::string& id,
                                    const CertificatePayload& certificate, bool local_only,
                                    const CertifyClient& client = certify_client());

}  // namespace velto::mission_certify
