/*
 * Turns bytes into hex or Base64 text and back, for the standard and the URL-safe alphabet. The
 * lenient Base64 decoders go through libsodium and tell only success or failure. The strict pair
 * shares one hand-written pass that also puts the reason for a refusal in the caller's string. No
 * state is kept between calls.
 */
#include "core/encoding.h"

#include <sodium.h>

#include <cstdint>

#include <fmt/format.h>

namespace velto::encoding {
namespace {

std::string encode(std::string_view b, int variant) {
  // The computed length counts the terminating NUL: "hi" needs 5, for "aGk=" and the NUL.
  std::string out(sodium_base64_encoded_len(b.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(b.data()),
                    b.size(), variant);
  out.resize(out.size() - 1);  // the encoder's terminating NUL
  return out;
}

std::optional<std::string> decode(std::string_view t, int variant) {
  // The text's own length is room enough, since four symbols give at most three bytes; `len` then
  // cuts the rest.
  std::string out(t.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium can stop at a foreign character and still return 0, so the end
  // must be compared with the text's end.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), t.data(),
                        t.size(), nullptr, &len, &end, variant) != 0 ||
      end != t.data() + t.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

// The strict decoder of both alphabets: every symbol checked, the length and (for the
// standard alphabet) the padding exact, no stray bits in the last symbol. One pass.
std::optional<std::string> decode_strict(std::string_view t, bool url_safe, std::string& fault) {
  const char c62 = url_safe ? '-' : '+', c63 = url_safe ? '_' : '/';
  auto value = [c62, c63](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == c62) return 62;
    if (c == c63) return 63;
    return -1;
  };
  auto bad_symbol = [&](std::size_t i) {
    fault = fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(t[i]), i);
    return std::nullopt;
  };
  // The URL-safe form is unpadded: an "=" is a symbol like any other outside the alphabet.
  std::size_t n = url_safe ? std::string_view::npos : t.find('=');
  // From here `n` counts the data symbols alone: 3 for "aGk=".
  if (n == std::string_view::npos) n = t.size();
  std::string out;
  out.reserve(n / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int v = value(static_cast<unsigned char>(t[i]));
    if (v < 0) return bad_symbol(i);
    // Old bits are left to fall off the top of the unsigned value; at most 12 of the low bits are
    // still wanted.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // For "aGk" the values are 26, 6 and 36: after two symbols 1670 >> 4 gives 104 ('h') with 4
      // bits left, and the third completes 105 ('i') with 2 bits left.
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  for (std::size_t i = n; i < t.size(); ++i)
    if (t[i] != '=') return bad_symbol(i);
  // A lone last symbol carries 6 bits, too few for a byte.
  if (n % 4 == 1) {
    fault = fmt::format("Invalid input length: {}", n);
    return std::nullopt;
  }
  // The outer modulo turns 4 into 0 for full groups; 2 left-over symbols need two "=", 3 need one.
  if (!url_safe && t.size() - n != (4 - n % 4) % 4) {
    fault = "Invalid padding";
    return std::nullopt;
  }
  // "aGl" ends in 37, whose low two bits are 01, so it is refused where "aGk" passes.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    fault = fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(t[n - 1]), n - 1);
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::string hex(std::string_view b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
  // Unsigned, so that bytes above 127 give an index of 0 to 15 after the shift.
  for (unsigned char c : b) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> unhex(std::string_view t) {
  if (t.size() % 2) return std::nullopt;
  auto val = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < t.size(); i += 2) {
    int h = val(t[i]), l = val(t[i + 1]);
    if (h < 0 || l < 0) return std::nullopt;
    out += static_cast<char>(h * 16 + l);
  }
  return out;
}

std::string base64(std::string_view b) { return encode(b, sodium_base64_VARIANT_ORIGINAL); }
std::optional<std::string> unbase64(std::string_view t) {
  return decode(t, sodium_base64_VARIANT_ORIGINAL);
}
std::optional<std::string> unbase64_strict(std::string_view t, std::string& fault) {
  return decode_strict(t, false, fault);
}

std::string base64url(std::string_view b) {
  return encode(b, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}
// Trailing "=" are dropped first, however many, because the unpadded variant refuses them.
std::optional<std::string> unbase64url(std::string_view t) {
  while (!t.empty() && t.back() == '=') t.remove_suffix(1);
  return decode(t, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}
std::optional<std::string> unbase64url_strict(std::string_view t, std::string& fault) {
  return decode_strict(t, true, fault);
}

}  // namespace velto::encoding
