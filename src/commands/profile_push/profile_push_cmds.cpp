// The profile publishing and identity readout commands. Each reads the vault path
// literally (no "~", no active-vault check): they only read the vault, and publishing
// sends what the user confirmed in the preview.
#include "lib/dispatcher.h"
#include "profile_push/prepare.h"
#include "profile_push/publish.h"
#include "profile_push/readouts.h"

namespace velto::commands::profile_push {
namespace {

namespace pp = velto::profile_push;

// The module's failures are the commands' answers.
template <class F>
json::Json answer(F&& body) {
  try {
    return body();
  } catch (const pp::ProfileError& e) {
    throw CommandError(e.what());
  }
}

const lib::CommandRegistrar prepare("prepare_profile_push", [](lib::Context& c) -> json::Json {
  return answer([&] { return pp::to_json(pp::prepare_profile_push(c.args.text("vaultPath"))); });
});

const lib::CommandRegistrar push("push_profile", [](lib::Context& c) -> json::Json {
  const auto args = c.args.read_record("args", pp::read_push_profile_args);
  pp::RelayOptions options;
  if (c.app.relay_calls) {
    options.timeout = c.app.relay_calls->timeout;
    options.ca_file = c.app.relay_calls->ca_file;
  }
  return answer([&] { return pp::to_json(pp::push_profile(args, std::move(options))); });
});

const lib::CommandRegistrar address("read_velto_address", [](lib::Context& c) -> json::Json {
  return answer([&] { return json::opt(pp::read_velto_address(c.args.text("vaultPath"))); });
});

const lib::CommandRegistrar summary("read_velto_identity_summary", [](lib::Context& c) -> json::Json {
  return answer([&] { return pp::to_json(pp::read_velto_identity_summary(c.args.text("vaultPath"))); });
});

}  // namespace
}  // namespace velto::commands::profile_push
