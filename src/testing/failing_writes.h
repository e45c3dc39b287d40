// Writes that fail part-way, as a full disk or a crash mid-write leaves them.
#pragma once

#include <cstddef>
#include <functional>

namespace velto::testing {

// Runs `body` in a child process in which no file can grow past `limit` bytes (a write
// beyond it fails with EFBIG after the bytes up to the limit are on disk). Gives the
// child's exit code (`body`'s result), or -1 when it did not exit normally.
int run_with_file_size_limit(std::size_t limit, const std::function<int()>& body);

}  // namespace velto::testing
