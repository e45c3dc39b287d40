// certify_mission: the arguments decoded in order (the certificate by its own reader),
// then the certification flow; its failure text is the answer.
#include "lib/dispatcher.h"
#include "mission_certify/certify.h"

namespace velto::commands::mission {
namespace {

using json::Json;
namespace mc = mission_certify;

const lib::CommandRegistrar certify_cmd("certify_mission", [](lib::Context& c) -> Json {
  const std::string id = c.args.text("missionId");
  const mc::CertificatePayload certificate = c.args.read_record("certificate", mc::read_certificate);
  const std::string vault = c.args.text("vaultPath");
  const bool local_only = c.args.opt_flag("localOnly").value_or(false);
  try {
    return mc::response_json(
        mc::certify_mission(vault, id, certificate, local_only, c.app.relay_calls.value_or(mc::certify_client())));
  } catch (const mc::CertifyError& e) {
    throw CommandError(e.what());
  }
});

}  // namespace
}  // namespace velto::commands::mission
