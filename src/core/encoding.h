// Hex and Base64 codecs.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velto::encoding {

// Lower-case hex of the bytes.
std::string hex(std::string_view bytes);
// Bytes of a hex text (either case); nothing when malformed.
std::optional<std::string> unhex(std::string_view text);
// Standard Base64 with padding.
std::string base64(std::string_view bytes);
std::optional<std::string> unbase64(std::string_view text);
// Strict standard Base64 (padding required, no white space, no stray bits in the last
// symbol). On failure `fault` says why: "Invalid symbol {byte}, offset {index}.",
// "Invalid input length: {}", "Invalid last symbol {byte}, offset {index}." or "Invalid padding".
std::optional<std::string> unbase64_strict(std::string_view text, std::string& fault);
// URL-safe Base64 without padding.
std::string base64url(std::string_view bytes);
// URL-safe Base64, padding optional.
std::optional<std::string> unbase64url(std::string_view text);
// Strict URL-safe Base64 without padding: "=", any symbol outside "A-Za-z0-9-_", a length
// of 4k+1 and stray bits in the last symbol are refused, with the faults of
// `unbase64_strict` (no "Invalid padding": an "=" is an invalid symbol here).
std::optional<std::string> unbase64url_strict(std::string_view text, std::string& fault);

}  // namespace velto::encoding
