/*
 * Downloads the files announced by a mission request into the mission's folder under Attachments/
 * and reports a path or an error text for each. Cheap checks on count, type, announced size and
 * address come first; then the body is streamed into a temporary file that takes its final name
 * once complete. One limit holds for each file and another for the whole request, tracked by a
 * running total of stored bytes. A file that fails does not stop those after it, but one that
 * overruns the request's limit does. The error texts can then be added to the mission's note.
 */
#include "mission_inbox/attachments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include <curl/curl.h>
#include <fmt/format.h>

#include "core/fs.h"
#include "core/http.h"
#include "core/log.h"
#include "core/text.h"
#include "mission_inbox/ingest.h"
#include "vault/edit/file.h"

namespace velto::mission_inbox {
namespace {

constexpr const char* kLog = "velto_lib::mission_inbox";

// Gives "404 Not Found", or the bare number when the status has no known phrase.
std::string status_text(long status) {
  auto phrase = http::reason_phrase(status);
  return phrase ? fmt::format("{} {}", status, *phrase) : std::to_string(status);
}

// The absolute form of `location` against `base`; nothing when it does not parse.
std::optional<std::string> resolve(const std::string& base, const std::string& location) {
  CURLU* h = curl_url();
  if (!h) return std::nullopt;
  std::optional<std::string> out;
  // Setting a URL on a handle that already holds one resolves it against the first: with a base
  // path /a/b, "c" becomes /a/c. Unsupported schemes are let through here so that
  // validate_attachment_url can refuse them with its own message.
  if (curl_url_set(h, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK &&
      curl_url_set(h, CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* url = nullptr;
    if (curl_url_get(h, CURLUPART_URL, &url, 0) == CURLUE_OK) out = url;
    curl_free(url);
  }
  curl_url_cleanup(h);
  return out;
}

// One download into a temporary file in the folder, claimed under `target` at the end.
// `budget` is what the request may still store; `over_budget` is set when the body went
// past it. Returns the error text, or nothing when stored.
std::optional<std::string> fetch(const MissionAttachmentPayload& a, const std::string& target, std::string url,
                                 std::uint64_t budget, bool& over_budget, std::uint64_t& stored,
                                 const DownloadClient& client) {
  // An empty return has two further meanings: the budget ran out, which the caller must tell by
  // over_budget, or another writer stored the target first.
  http::Response resp;
  for (int hop = 0;; ++hop) {
    std::string folder = fs::parent(target);
    // Lies beside the target, so taking the final name needs no move between file systems. Each
    // hop gets a new file and starts its count at zero.
    std::string tmp = folder + "/.velto-download-XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return fmt::format("could not write {}: {}", target, fs::error_text({errno, std::generic_category()}));
    std::uint64_t received = 0;
    std::optional<std::string> body_error;
    std::optional<std::error_code> write_error;
    http::Request req;
    req.url = url;
    req.on_chunk = [&](const http::Response& head, std::string_view chunk) {
      if (head.status < 200 || head.status > 299) return true;  // an error page or a redirect: not kept
      if (received == 0) {
        auto len = head.header("content-length");
        // Fewer than 20 digits keeps stoull in range, since the largest 19-digit number is below
        // 18446744073709551615. A longer or malformed length is ignored here, and the count below
        // still applies.
        if (len && text::is_ascii_digits(*len) && len->size() < 20 && std::stoull(*len) > kAttachmentLimit) {
          body_error = fmt::format("attachment is too large: {} bytes", *len);
          return false;
        }
      }
      // Counted before writing, so the chunk that crosses a limit does not reach the disk. A body
      // of exactly the limit passes.
      received += chunk.size();
      if (received > kAttachmentLimit) {
        body_error = fmt::format("attachment exceeds {} bytes", kAttachmentLimit);
        return false;
      }
      // Comes after the per-file limit, so a file that breaks both is reported as too large and
      // does not end the downloads of the rest.
      if (received > budget) {
        over_budget = true;
        return false;
      }
      write_error = fs::write_all(fd, chunk);
      // Returning false stops the transfer, which then surfaces as the CallError caught below.
      return !write_error;
    };
    auto discard = [&] {
      ::close(fd);
      ::unlink(tmp.c_str());
    };
    try {
      resp = http::call(std::move(req), client);
    } catch (const http::CallError& e) {  // the file's own sink tells how far the body got
      discard();
      // The call's own error does not say why the sink stopped, so the flags set there are asked
      // first. With none set, received tells a body that broke off from a request that failed
      // before any of it was kept.
      if (over_budget) return std::nullopt;
      if (body_error) {
        log::warn(kLog, "failed to read attachment body for {}: {}", a.name, *body_error);
        return fmt::format("could not read body for {}: {}", a.name, *body_error);
      }
      if (write_error) return fmt::format("could not write {}: {}", target, fs::error_text(*write_error));
      if (received > 0) return fmt::format("could not read body for {}: could not read body: {}", a.name, e.what());
      log::warn(kLog, "attachment {} GET failed: {}", a.name, e.what());
      return fmt::format("{} request failed: {}", a.name, e.what());
    }
    // A redirect without a location is not followed and ends as a status error below.
    if (resp.status >= 300 && resp.status <= 399 && resp.header("location")) {
      discard();
      // hop starts at 0, so kMaxRedirects redirects are followed and the next one is refused.
      if (hop >= kMaxRedirects) return fmt::format("{} request failed: too many redirects", a.name);
      // Resolved against the address of this hop, not the one first announced.
      auto next = resolve(url, *resp.header("location"));
      if (!next) return fmt::format("{}: invalid attachment URL: {}", a.name, *resp.header("location"));
      // Every hop is held to the same rule as the announced address.
      if (auto why = validate_attachment_url(*next)) return fmt::format("{}: {}", a.name, *why);
      url = *next;
      continue;
    }
    if (resp.status < 200 || resp.status > 299) {
      discard();
      log::warn(kLog, "attachment {} download returned status {}", a.name, status_text(resp.status));
      return fmt::format("{} returned status {}", a.name, status_text(resp.status));
    }
    // Some write errors show up just at close, so the file gets its final name after this
    // succeeds.
    if (::close(fd) != 0) {
      ::unlink(tmp.c_str());
      return fmt::format("could not write {}: {}", target, fs::error_text({errno, std::generic_category()}));
    }
    ::chmod(tmp.c_str(), 0644);
    // Gives an error if the target exists, so a file that appeared during the download is not
    // overwritten.
    if (auto err = fs::claim_new(tmp, target)) {
      ::unlink(tmp.c_str());
      if (*err == std::errc::file_exists) return std::nullopt;  // stored meanwhile: left as it is
      log::warn(kLog, "failed to write attachment {}: {}", target, fs::error_text(*err));
      return fmt::format("could not write {}: {}", target, fs::error_text(*err));
    }
    // Added on success alone, so failed downloads use up none of the request's budget.
    stored += received;
    return std::nullopt;
  }
}

}  // namespace

// Returns the reason for refusal, or nothing when accepted. A missing or blank type is accepted.
std::optional<std::string> validate_attachment_mime(const std::optional<std::string>& mime) {
  if (!mime || text::trim_view(*mime).empty()) return std::nullopt;
  // Matching ignores case, while the message keeps the sender's spelling.
  std::string t = text::trim(*mime), m = text::ascii_lower(t);
  static constexpr std::string_view prefixes[] = {"text/", "image/", "application/vnd.openxmlformats-officedocument."};
  static constexpr std::string_view exact[] = {"application/pdf",          "application/zip",
                                               "application/json",         "application/msword",
                                               "application/vnd.ms-excel", "application/x-zip-compressed",
                                               "application/vnd.ms-powerpoint"};
  for (auto p : prefixes)
    if (text::starts_with(m, p)) return std::nullopt;
  // These must match whole: "application/pdf; x=1" is refused, while "text/plain; charset=utf-8"
  // passes by its prefix.
  for (auto e : exact)
    if (m == e) return std::nullopt;
  return fmt::format("unsupported attachment MIME type: {}", t);
}

std::optional<std::string> validate_attachment_url(const std::string& url) {
  std::string why = http::check_update_address(url);
  if (why.empty()) return std::nullopt;
  // Depends on the wording of http::check_update_address; if that text changes, this case falls
  // through to the general message.
  if (text::starts_with(why, "only https addresses are accepted")) return "attachment URL must use https";
  return fmt::format("invalid attachment URL: {}",
                     url.find("://") == std::string::npos ? std::string("relative URL without a base") : why);
}

std::string safe_attachment_filename(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(name[i]);
    // In UTF-8, C2 80 to C2 9F are the control characters U+0080 to U+009F. Both bytes become a
    // single '-', while other non-ASCII letters are kept.
    if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      out += '-';
      ++i;
    } else if (c == '/' || c == ':' || c == '\\' || c < 0x20 || c == 0x7F) {
      out += '-';
    } else {
      out += static_cast<char>(c);
    }
  }
  out = text::trim(out);
  // Strips dots at both ends, so no name can be "." or ".." or a hidden file: "../a.txt" becomes
  // "..-a.txt" and then "-a.txt".
  std::size_t b = out.find_first_not_of('.');
  out = b == std::string::npos ? "" : out.substr(b, out.find_last_not_of('.') - b + 1);
  // Names that were empty, blank or made of dots end up here.
  return out.empty() ? "attachment.bin" : out;
}

void append_attachment_errors_to_note(const std::string& note, const std::vector<std::string>& errors) {
  if (errors.empty()) return;
  std::error_code ec;
  std::string body = fs::read_file(note, ec);
  // Stops before the save, so a note that could not be read is not overwritten with the error list
  // alone.
  if (ec) throw std::runtime_error(fs::error_text(ec));
  // The literal is split before "chargement" because a hex escape takes every hex digit after it,
  // and 'c' is one.
  std::string block = "\n\n**T\xC3\xA9l\xC3\xA9" "chargement \xC3\xA0 v\xC3\xA9rifier :**\n";
  // The error texts carry attachment names from the request, hence the pass through
  // defuse_headings.
  for (const auto& e : errors) block += "- " + defuse_headings(e) + "\n";
  auto at = body.find("\n## Brouillon de l'agent");
  if (at != std::string::npos) {
    // Goes in at the newline before the heading, which leaves the draft section whole and a blank
    // line above it.
    body.insert(at, block);
  } else {
    while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) body.pop_back();
    // With trailing blanks removed, the block's own two newlines leave exactly one empty line.
    body += block;
  }
  vault::save_note_content(note, body);
}

std::vector<AttachmentResult> download_mission_attachments(const std::string& vault, const ServiceRequestParams& p,
                                                           const DownloadClient& client) {
  std::vector<AttachmentResult> out;
  if (p.attachments.empty()) return out;
  std::string folder = vault + "/Attachments/" + p.missionId;
  // Checked before the folders are made: a linked Attachments/ must not get one made
  // wherever it points.
  try {
    ensure_path_inside_vault(vault, folder);
  } catch (const std::exception& e) {
    // A folder problem gives one result for the whole request, not one for each attachment.
    out.push_back({false, "", fmt::format("attachments dir {} is outside the vault: {}", folder, e.what())});
    return out;
  }
  if (auto err = fs::create_dirs(folder)) {
    out.push_back({false, "", fmt::format("could not create attachments dir {}: {}", folder, fs::error_text(*err))});
    return out;
  }
  std::uint64_t stored = 0;
  bool budget_spent = false;
  for (std::size_t i = 0; i < p.attachments.size(); ++i) {
    const auto& a = p.attachments[i];
    auto error = [&](std::string text) { out.push_back({false, "", std::move(text)}); };
    // Counts positions in the list, so refused attachments use up places too. The loop goes on so
    // that each extra one gets its own message.
    if (i >= kMaxAttachments) {
      error(fmt::format("{}: skipped: more than {} attachments", a.name, kMaxAttachments));
      continue;
    }
    if (budget_spent) {
      error(fmt::format("{}: skipped: attachments exceed {} bytes", a.name, kRequestAttachmentLimit));
      continue;
    }
    if (auto why = validate_attachment_mime(a.mime_type)) {
      error(fmt::format("{}: {}", a.name, *why));
      continue;
    }
    // Spares a request for a file announced as too large. The size is the sender's word, so fetch
    // counts the real bytes as well.
    if (a.size_bytes && *a.size_bytes > kAttachmentLimit) {
      error(fmt::format("{} is too large: {} bytes", a.name, *a.size_bytes));
      continue;
    }
    if (!a.url || a.url->empty()) {
      error(fmt::format("attachment {} has no URL, skipped", a.name));
      continue;
    }
    std::string target = folder + "/" + safe_attachment_filename(a.name);
    struct stat st;
    // An existing entry of any kind counts as stored, so a repeated run makes no request for it.
    // This comes before the address check, so an address that is no longer valid does no harm
    // then.
    if (::lstat(target.c_str(), &st) == 0) {
      out.push_back({true, target, ""});
      continue;
    }
    if (auto why = validate_attachment_url(*a.url)) {
      error(fmt::format("{}: {}", a.name, *why));
      continue;
    }
    bool over = false;
    // The subtraction cannot go below zero, because fetch stores a body just when it fits the
    // budget given.
    if (auto why = fetch(a, target, *a.url, kRequestAttachmentLimit - stored, over, stored, client)) {
      error(std::move(*why));
      continue;
    }
    // fetch returned no error text in this case, so without this check the file would be reported
    // as stored.
    if (over) {
      budget_spent = true;
      error(fmt::format("{}: skipped: attachments exceed {} bytes", a.name, kRequestAttachmentLimit));
      continue;
    }
    out.push_back({true, target, ""});
  }
  return out;
}

}  // namespace velto::mission_inbox
