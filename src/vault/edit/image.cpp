/*
 * Stores pasted data and copied files as attachments. A paste is decoded from base64 in memory,
 * while a copy passes an open descriptor so that the file is streamed in chunks; both end in the
 * same routine that writes a temporary file and claims a free name. Failures in that routine
 * travel as StoreError, and its callers put their own message in front of the system's text.
 */
#include "vault/edit/image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>

#include "core/encoding.h"
#include "core/error.h"
#include "core/fs.h"
#include "core/text.h"

namespace velto::vault {
namespace {

std::string errno_text(int err) { return fs::error_text(std::error_code(err, std::generic_category())); }

std::uint64_t now_ms() {
  auto d = std::chrono::system_clock::now().time_since_epoch();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
  // A clock set before 1970 gives a negative count, which the cast would turn into a huge number.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

// The extension after the last "." of the last component, lower-cased; "" when none.
std::string lower_extension(std::string_view name) {
  auto slash = name.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  auto dot = last.find_last_of('.');
  // A leading dot opens no extension: ".png" gives "", while "a/b.PDF" gives "pdf".
  if (dot == std::string_view::npos || dot == 0) return "";
  auto ext = last.substr(dot + 1);
  if (!text::is_valid_utf8(ext)) return "";
  return text::ascii_lower(ext);
}

// A failure of the store: the errno-style text.
struct StoreError {
  std::string text;
};

// Writes `bytes` (or the contents of `source_fd`) to a temporary file in the folder of
// `path`, then claims `path`, or the first free "{stem}-N{ext}" after it, without
// replacing anything. Returns the path claimed.
std::string store_unique(const std::string& path, std::string_view bytes, int source_fd) {
  std::string folder = fs::parent(path);
  std::string tmpl = folder + "/.velto-attachment-XXXXXX.tmp";
  // The 4 is the length of ".tmp", which stays in place while the six X characters before it are
  // replaced. The real name is written back into tmpl, which later steps use.
  int fd = ::mkstemps(tmpl.data(), 4);
  if (fd < 0) throw StoreError{errno_text(errno)};
  // The error number arrives by value, so the close and unlink here cannot overwrite it before it
  // is thrown.
  auto abandon = [&](int err) {
    ::close(fd);
    ::unlink(tmpl.c_str());
    throw StoreError{errno_text(err)};
  };
  auto write_all = [&](std::string_view chunk) {
    if (auto ec = fs::write_all(fd, chunk)) abandon(ec->value());
  };
  if (source_fd >= 0) {
    char buf[1 << 16];
    std::uint64_t total = 0;
    for (;;) {
      ssize_t r = ::read(source_fd, buf, sizeof buf);
      if (r < 0) {
        // A signal interrupted the read before it took any bytes, so it is simply repeated.
        if (errno == EINTR) continue;
        abandon(errno);
      }
      if (r == 0) break;
      total += static_cast<std::uint64_t>(r);
      // Counted while reading because the source can grow after its size was checked by the
      // caller.
      if (total > kMaxAttachmentBytes) abandon(EFBIG);
      write_all(std::string_view(buf, static_cast<std::size_t>(r)));
    }
  } else {
    write_all(bytes);
  }
  ::fchmod(fd, 0644);
  // A close can report a write error that was held back. errno is saved before the unlink can
  // change it, and the descriptor must not be closed a second time, so abandon is not used.
  if (::close(fd) != 0) {
    int err = errno;
    ::unlink(tmpl.c_str());
    throw StoreError{errno_text(err)};
  }
  std::filesystem::path p(path);
  // Only the last extension is split off: "5-a.tar.gz" gives "5-a.tar" and ".gz", so its second
  // candidate is "5-a.tar-2.gz".
  std::string stem = p.stem().string(), ext = p.extension().string();
  for (int n = 1;; ++n) {
    std::string candidate = n == 1 ? path : folder + "/" + stem + "-" + std::to_string(n) + ext;
    auto claimed = fs::claim_new(tmpl, candidate);
    if (!claimed) return candidate;
    // Only a taken name leads to the next candidate. Other errors, or a name still taken once n
    // passes 10000, remove the temporary file and end the store.
    if (*claimed != std::errc::file_exists || n > 10000) {
      ::unlink(tmpl.c_str());
      throw StoreError{fs::error_text(*claimed)};
    }
  }
}

std::string save_decoded(const std::string& vault_root, std::string_view file_name, std::string_view data,
                         std::string_view write_failure) {
  std::string path = prepare_attachment_path(vault_root, file_name);
  std::string fault;
  auto bytes = encoding::unbase64_strict(data, fault);
  if (!bytes) fail("Invalid base64 data: {}", fault);
  try {
    // The -1 means there is no source descriptor, so the decoded bytes are written.
    return text::utf8_lossy(store_unique(path, *bytes, -1));
  } catch (const StoreError& e) {
    fail("{}: {}", write_failure, e.text);
  }
}

std::string copy_into_vault(const std::string& vault_root, const std::string& source, bool image) {
  struct stat st {};
  if (::stat(source.c_str(), &st) != 0) fail("Source file does not exist: {}", text::utf8_lossy(source));
  std::string ext = lower_extension(source);
  if (image) {
    static const char* const kImage[] = {"png", "jpg", "jpeg", "gif", "webp", "svg", "bmp", "tiff"};
    bool ok = false;
    for (auto* e : kImage) ok = ok || ext == e;
    if (!ok) fail("Not a supported image format: {}", text::utf8_lossy(source));
  } else if (ext != "pdf") {
    fail("Not a supported attachment format: {}", text::utf8_lossy(source));
  }
  const char* failure = image ? "Failed to copy image" : "Failed to copy attachment";
  std::string name = std::filesystem::path(source).filename().string();
  // A name with bytes that are not UTF-8 is replaced whole by a fixed word.
  if (name.empty() || !text::is_valid_utf8(name)) name = image ? "image" : "attachment";
  std::string path = prepare_attachment_path(vault_root, name);
  // Only regular files are copied: O_NONBLOCK keeps a FIFO from hanging the open.
  int fd = ::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) fail("{}: {}", failure, errno_text(errno));
  struct stat fst {};
  // The check is made on the open descriptor, so it holds for the very file that is read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &fst) != 0 || !S_ISREG(fst.st_mode)) {
    // When fstat itself failed, fst is still zeroed, so this picks EINVAL and the plain "not a
    // regular file" text.
    int err = S_ISDIR(fst.st_mode) ? EISDIR : EINVAL;
    ::close(fd);
    fail("{}: {}", failure, err == EISDIR ? errno_text(err) : std::string("not a regular file"));
  }
  // Refuses an oversized file before anything is written.
  if (static_cast<std::uint64_t>(fst.st_size) > kMaxAttachmentBytes) {
    ::close(fd);
    fail("{}: {}", failure, errno_text(EFBIG));
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  try {
    auto out = store_unique(path, {}, fd);
    ::close(fd);
    return text::utf8_lossy(out);
  } catch (const StoreError& e) {
    ::close(fd);
    fail("{}: {}", failure, e.text);
  }
}

}  // namespace

std::string sanitize_attachment_name(std::string_view name) {
  std::string out;
  const auto* s = reinterpret_cast<const uint8_t*>(name.data());
  int32_t i = 0, n = static_cast<int32_t>(name.size());
  while (i < n) {
    int32_t start = i;
    UChar32 c;
    // Moves i past one whole character and gives a negative c for malformed bytes, which then
    // become "_".
    U8_NEXT(s, i, n, c);
    if (c >= 0 && (u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
                   u_getIntPropertyValue(c, UCHAR_NUMERIC_TYPE) != U_NT_NONE || c == '-' || c == '.' || c == '_'))
      out.append(name.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
    else
      out += '_';
  }
  return out;
}

std::string prepare_attachment_path(const std::string& vault_root, std::string_view file_name) {
  std::string folder = vault_root + "/attachments";
  if (auto ec = fs::create_dirs(folder)) fail("Failed to create attachments directory: {}", fs::error_text(*ec));
  // At millisecond 5000, "my photo (1).png" gives "5000-my_photo__1_.png" in the folder.
  return folder + "/" + std::to_string(now_ms()) + "-" + sanitize_attachment_name(file_name);
}

std::string save_image(const std::string& vault_root, std::string_view file_name, std::string_view data) {
  return save_decoded(vault_root, file_name, data, "Failed to write image");
}

std::string save_attachment(const std::string& vault_root, std::string_view file_name, std::string_view data) {
  // The extension is compared in lower case, so "report.PDF" passes. A refusal here comes before
  // the folder is created.
  if (lower_extension(file_name) != "pdf") fail("Unsupported attachment type: {}", file_name);
  return save_decoded(vault_root, file_name, data, "Failed to write attachment");
}

std::string copy_image_to_vault(const std::string& vault_root, const std::string& source) {
  return copy_into_vault(vault_root, source, true);
}

std::string copy_attachment_to_vault(const std::string& vault_root, const std::string& source) {
  return copy_into_vault(vault_root, source, false);
}

}  // namespace velto::vault
