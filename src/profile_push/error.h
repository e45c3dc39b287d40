// The failure of a profile operation; `what()` is the text the command answers.
#pragma once

#include <stdexcept>

namespace velto::profile_push {

struct ProfileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

}  // namespace velto::profile_push
