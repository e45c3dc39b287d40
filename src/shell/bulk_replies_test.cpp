/*
 * Exercises the store of kept answers with a counter for randomness and a hand-moved clock, so
 * tokens are predictable and expiry needs no waiting. The compression test inflates the output
 * again with GLib to prove that nothing is lost.
 */
#include "shell/bulk_replies.h"

#include <fmt/format.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

namespace velto::shell {
namespace {

// The lambdas hold this object's address, so a Fixture must stay where it was built.
struct Fixture {
  std::uint64_t next = 0x1234;
  BulkReplies::Clock::time_point now{};
  BulkReplies replies{[this] { return next++; }, [this] { return now; }};
};

TEST(BulkReplies, TheCallingWindowTakesItsAnswerOnceUnderItsToken) {
  Fixture f;
  std::string token = f.replies.put("main", "[1,2,3]");
  // The two draws are 0x1234 and 0x1235, each padded to 16 digits.
  EXPECT_EQ(token, "00000000000012340000000000001235");
  std::string path = std::string(BulkReplies::kPathPrefix) + token;
  // Another window (or a page of another origin, which the shell maps to no window) gets
  // nothing, and the answer stays for its own window.
  EXPECT_EQ(f.replies.take("note-1", path), std::nullopt);
  EXPECT_EQ(f.replies.take("main", path), "[1,2,3]");
  EXPECT_EQ(f.replies.take("main", path), std::nullopt);
  EXPECT_EQ(f.replies.size(), 0u);
}

TEST(BulkReplies, PathsThatNameNoKeptAnswerGetNothing) {
  Fixture f;
  std::string token = f.replies.put("main", "x");
  // In turn: an empty token, a trailing slash, a missing prefix, a token one digit short and an
  // unrelated path.
  for (std::string path : {std::string("/__reply/"), std::string("/__reply/") + token + "/", std::string("/") + token,
                           std::string("/__reply/") + token.substr(1), std::string("/index.html")})
    EXPECT_EQ(f.replies.take("main", path), std::nullopt) << path;
  EXPECT_EQ(f.replies.size(), 1u);
}

TEST(BulkReplies, AnswersNotTakenGoWithTheirWindowOrAfterAWhile) {
  Fixture f;
  f.replies.put("note-1", "a");
  std::string kept = f.replies.put("main", "b");
  f.replies.drop_window("note-1");
  EXPECT_EQ(f.replies.size(), 1u);
  // The extra second matters, because an answer aged exactly kKeepFor is not yet dropped.
  f.now += BulkReplies::kKeepFor + std::chrono::seconds(1);
  EXPECT_EQ(f.replies.take("main", std::string(BulkReplies::kPathPrefix) + kept), std::nullopt);
  // The failed take itself swept the expired entry out.
  EXPECT_EQ(f.replies.size(), 0u);
}

}  // namespace
}  // namespace velto::shell

namespace velto::shell {
namespace {

std::string gunzip(const std::string& data) {
  GZlibDecompressor* z = g_zlib_decompressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP);
  // Inflates in a single call, so the buffer must hold the whole result; 64 times the packed size
  // is ample for these texts.
  std::string out(data.size() * 64 + 1024, '\0');
  gsize read = 0, written = 0;
  GConverterResult r = g_converter_convert(G_CONVERTER(z), data.data(), data.size(), out.data(), out.size(),
                                           G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  g_object_unref(z);
  EXPECT_EQ(r, G_CONVERTER_FINISHED);
  out.resize(written);
  return out;
}

TEST(BulkReplies, AnAnswerCompressedInflatesToItselfAndIsServedAsGzip) {
  // A listing larger than the first guess of the output's size: the output grows.
  std::string listing = "[";
  for (int i = 0; i < 40000; ++i)
    listing += fmt::format("{}{{\"path\":\"/v/n-{}.md\",\"title\":\"Note {}\"}}", i ? "," : "", i, i * 7919 % 100003);
  listing += "]";
  // The empty text checks that even no input yields a complete gzip stream, and that an empty
  // answer is typed as JSON.
  for (const std::string& text : {std::string(), std::string("[]"), listing}) {
    std::string packed = BulkReplies::gzip(text);
    EXPECT_EQ(gunzip(packed), text);
    EXPECT_EQ(BulkReplies::content_type_of(packed), BulkReplies::kGzipType);
    EXPECT_EQ(BulkReplies::content_type_of(text), BulkReplies::kJsonType);
  }
}

}  // namespace
}  // namespace velto::shell
