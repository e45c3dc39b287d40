/*
 * Edits only the spec's environment overrides, so call it before the child is started from that
 * spec.
 */
#include "platform/git_env.h"

namespace velto::platform {

void use_english_git(process::Spec& spec) {
  spec.env_overrides["LC_ALL"] = "C.UTF-8";
  spec.env_overrides["LANGUAGE"] = std::nullopt;
}

}  // namespace velto::platform
