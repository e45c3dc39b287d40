/*
 * Compresses large answers and holds them in memory until the window they belong to collects them.
 * put files a text under a fresh token, and take hands it out and erases it when both token and
 * window match. The map is guarded by one mutex, and there is no timer: put and take sweep out
 * expired entries as they run.
 */
#include "shell/bulk_replies.h"

#include <fmt/format.h>
#include <gio/gio.h>

#include <stdexcept>

namespace velto::shell {

std::string BulkReplies::gzip(std::string_view text) {
  GZlibCompressor* z = g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 1);
  // Guesses an eighth of the input plus 4 KiB; the constant part gives even an empty text room for
  // the gzip framing.
  std::string out(text.size() / 8 + 4096, '\0');
  std::size_t in_at = 0, out_at = 0;
  for (;;) {
    if (out.size() - out_at < 4096) out.resize(out.size() * 2);
    gsize read = 0, written = 0;
    GError* err = nullptr;
    // All remaining input is passed on each call, so the end-of-input flag is right from the first
    // round on.
    GConverterResult r = g_converter_convert(G_CONVERTER(z), text.data() + in_at, text.size() - in_at,
                                             out.data() + out_at, out.size() - out_at, G_CONVERTER_INPUT_AT_END,
                                             &read, &written, &err);
    in_at += read;
    out_at += written;
    if (r == G_CONVERTER_FINISHED) break;
    if (r == G_CONVERTER_ERROR) {
      // Too little room for what the compressor holds: more room, and again.
      const bool no_space = g_error_matches(err, G_IO_ERROR, G_IO_ERROR_NO_SPACE);
      // The message is copied out first because freeing the error frees it too.
      std::string why = err->message;
      g_error_free(err);
      if (no_space) {
        out.resize(out.size() * 2);
        continue;
      }
      g_object_unref(z);
      throw std::runtime_error("compressing an answer failed: " + why);
    }
  }
  g_object_unref(z);
  out.resize(out_at);
  return out;
}

std::string_view BulkReplies::content_type_of(std::string_view kept) {
  return kept.size() >= 2 && static_cast<unsigned char>(kept[0]) == 0x1f && static_cast<unsigned char>(kept[1]) == 0x8b
             ? kGzipType
             : kJsonType;
}

BulkReplies::BulkReplies(std::function<std::uint64_t()> random, std::function<Clock::time_point()> now)
    : random_(std::move(random)), now_(std::move(now)) {}

std::string BulkReplies::put(std::string_view window, std::string text) {
  // Two separate statements fix the order of the draws; each is padded to 16 hex digits, so the
  // token is always 32 long.
  std::uint64_t high = random_();
  std::uint64_t low = random_();
  std::string token = fmt::format("{:016x}{:016x}", high, low);
  auto now = now_();
  std::lock_guard lock(mu_);
  drop_expired(now);
  kept_[token] = Kept{std::string(window), std::move(text), now};
  return token;
}

std::optional<std::string> BulkReplies::take(std::string_view window, std::string_view path) {
  if (!path.starts_with(kPathPrefix)) return std::nullopt;
  std::string_view token = path.substr(kPathPrefix.size());
  auto now = now_();
  std::lock_guard lock(mu_);
  drop_expired(now);
  auto it = kept_.find(token);
  // A wrong window returns before the erase, so the entry stays for its owner.
  if (it == kept_.end() || it->second.window != window) return std::nullopt;
  std::string text = std::move(it->second.text);
  kept_.erase(it);
  return text;
}

void BulkReplies::drop_window(std::string_view window) {
  std::lock_guard lock(mu_);
  std::erase_if(kept_, [&](const auto& kv) { return kv.second.window == window; });
}

std::size_t BulkReplies::size() const {
  std::lock_guard lock(mu_);
  return kept_.size();
}

// The caller must already hold mu_, which is not recursive. An entry exactly kKeepFor old is still
// kept.
void BulkReplies::drop_expired(Clock::time_point now) {
  std::erase_if(kept_, [&](const auto& kv) { return now - kv.second.at > kKeepFor; });
}

}  // namespace velto::shell
