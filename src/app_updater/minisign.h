// Minisign signatures: Ed25519 over the file itself ("Ed") or over its BLAKE2b-512 hash
// ("ED"), plus the signed trusted comment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto::app_updater {

// Verifies `data` against a signature (the .minisig file's text, or that text in Base64)
// and a public key (the .pub file's text, that text in Base64, or its key line alone).
// Nothing when valid, else why not.
std::optional<std::string> minisign_verify(std::string_view public_key, std::string_view signature,
                                           std::string_view data);

}  // namespace velto::app_updater
