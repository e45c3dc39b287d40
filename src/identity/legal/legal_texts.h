// The terms of service and privacy policy the user accepts at onboarding, as built into
// the program (the front-end shows the same two files, src/identity/legal/*.md).
#pragma once

#include <string_view>

namespace velto::identity::legal {

inline constexpr std::string_view kVersion = "1.0.1";
extern const std::string_view kTermsText;
extern const std::string_view kPrivacyText;

}  // namespace velto::identity::legal
