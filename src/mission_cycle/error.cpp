/*
 * Sorts a file error into one of three kinds, with codes other than a missing path or refused
 * permission becoming Io, and throws it.
 */
#include "mission_cycle/error.h"

#include "core/fs.h"

namespace velto::mission_cycle {

void fail_io(const std::error_code& ec) {
  auto kind = ec == std::errc::no_such_file_or_directory ? CycleError::Kind::NotFound
              : ec == std::errc::permission_denied       ? CycleError::Kind::PermissionDenied
                                                         : CycleError::Kind::Io;
  throw CycleError(kind, fs::error_text(ec));
}

}  // namespace velto::mission_cycle
