/*
 * Checks data against a minisign key and signature and answers with the first reason for refusal,
 * or nothing. Key and signature texts are first unwrapped from optional Base64 and cut into
 * non-blank lines, then decoded into fixed-size binary fields. Two Ed25519 checks follow: one over
 * the data or its hash, one over that signature joined with the trusted comment.
 */
#include "app_updater/minisign.h"

#include <sodium.h>

#include <vector>

#include "core/crypto.h"
#include "core/encoding.h"
#include "core/text.h"

namespace velto::app_updater {
namespace {

// Non-blank lines without their line ends; the trusted comment is signed as written.
std::vector<std::string> lines_of(std::string_view t) {
  std::vector<std::string> out;
  for (auto& l : text::split(t, '\n')) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Dropping blank lines keeps the positions fixed for minisign_verify: 0 and 2 are comments, 1
    // and 3 are signatures.
    if (!text::trim(l).empty()) out.push_back(std::move(l));
  }
  return out;
}

// A text that may itself be the Base64 form of a minisign file.
std::string unwrap(std::string_view t) {
  auto trimmed = text::trim(t);
  if (text::starts_with(trimmed, "untrusted comment:")) return trimmed;
  // A bare key line is valid Base64 too, but does not decode to the comment prefix, so it falls
  // through and is returned undecoded.
  if (auto decoded = encoding::unbase64(trimmed); decoded && text::starts_with(*decoded, "untrusted comment:"))
    return *decoded;
  return trimmed;
}

struct PublicKey {
  std::string key_id, key;
};

std::optional<PublicKey> read_public_key(std::string_view text) {
  for (const auto& line : lines_of(unwrap(text))) {
    auto raw = encoding::unbase64(text::trim(line));
    // 42 bytes are 2 of algorithm, 8 of key id and 32 of key. A comment line does not pass this
    // test, so the loop moves on to the key line.
    if (raw && raw->size() == 42 && raw->compare(0, 2, "Ed") == 0) return PublicKey{raw->substr(2, 8), raw->substr(10)};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> minisign_verify(std::string_view public_key, std::string_view signature,
                                           std::string_view data) {
  auto pk = read_public_key(public_key);
  if (!pk) return "the update public key is not a minisign public key";
  auto lines = lines_of(unwrap(signature));
  if (lines.size() < 4 || !text::starts_with(lines[0], "untrusted comment:") ||
      !text::starts_with(lines[2], "trusted comment: "))
    return "the signature is not a minisign signature";
  auto sig = encoding::unbase64(text::trim(lines[1]));
  auto global = encoding::unbase64(text::trim(lines[3]));
  // 74 bytes are 2 of algorithm, 8 of key id and a 64-byte signature, which the substr calls below
  // rely on.
  if (!sig || sig->size() != 74 || !global || global->size() != 64) return "the signature is not a minisign signature";
  std::string alg = sig->substr(0, 2), key_id = sig->substr(2, 8), raw_sig = sig->substr(10);
  if (key_id != pk->key_id) return "the signature was made with another key";
  std::string message;
  if (alg == "ED") {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
  } else if (alg == "Ed") {
    message.assign(data);
  } else {
    return "the signature algorithm is not supported";
  }
  if (crypto::ed25519_verify(pk->key, message, raw_sig) != crypto::VerifyOutcome::Valid)
    return "the signature does not match the package";
  // The signed text is the 64 raw signature bytes followed by the comment without its prefix,
  // which ties the comment to this one signature.
  auto trusted = std::string_view(lines[2]).substr(std::string_view("trusted comment: ").size());
  if (crypto::ed25519_verify(pk->key, raw_sig + std::string(trusted), *global) != crypto::VerifyOutcome::Valid)
    return "the signature's trusted comment does not match";
  return std::nullopt;
}

}  // namespace velto::app_updater
