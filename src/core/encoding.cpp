#include "core/encoding.h"

#include <sodium.h>

#include <cstdint>

#include <fmt/format.h>

namespace velto::encoding {
namespace {

std::string encode(std::string_view b, int variant) {
  std::string out(sodium_base64_encoded_len(b.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(b.data()),
                    b.size(), variant);
  out.resize(out.size() - 1);  // the encoder's terminating NUL
  return out;
}

std::optional<std::string> decode(std::string_view t, int variant) {
  std::string out(t.size(), '\0');
  size_t len = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), t.data(),
                        t.size(), nullptr, &len, &end, variant) != 0 ||
      end != t.data() + t.size())
    return std::nullopt;
  out.resize(len);
  return out;
}

}  // namespace

std::string hex(std::string_view b) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  out.reserve(b.size() * 2);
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
  auto value = [](unsigned char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::size_t n = t.find('=');
  if (n == std::string_view::npos) n = t.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (value(static_cast<unsigned char>(t[i])) < 0) {
      fault = fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(t[i]), i);
      return std::nullopt;
    }
  }
  for (std::size_t i = n; i < t.size(); ++i) {
    if (t[i] != '=') {
      fault = fmt::format("Invalid symbol {}, offset {}.", static_cast<unsigned char>(t[i]), i);
      return std::nullopt;
    }
  }
  if (n % 4 == 1) {
    fault = fmt::format("Invalid input length: {}", n);
    return std::nullopt;
  }
  std::size_t pad = t.size() - n;
  if (pad != (4 - n % 4) % 4) {
    fault = "Invalid padding";
    return std::nullopt;
  }
  std::string out;
  out.reserve(n / 4 * 3 + 2);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < n; ++i) {
    acc = (acc << 6) | static_cast<std::uint32_t>(value(static_cast<unsigned char>(t[i])));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    fault = fmt::format("Invalid last symbol {}, offset {}.", static_cast<unsigned char>(t[n - 1]), n - 1);
    return std::nullopt;
  }
  return out;
}

std::string base64url(std::string_view b) {
  return encode(b, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}
std::optional<std::string> unbase64url(std::string_view t) {
  while (!t.empty() && t.back() == '=') t.remove_suffix(1);
  return decode(t, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace velto::encoding
