/*
 * Makes each identifier with libuuid's random generator and returns it as text.
 */
#include "core/ids.h"

#include <uuid/uuid.h>

namespace velto::ids {

std::string uuid_v4() {
  uuid_t u;
  uuid_generate_random(u);
  // 36 characters and the terminating zero.
  char buf[37];
  uuid_unparse_lower(u, buf);
  return buf;
}

}  // namespace velto::ids
