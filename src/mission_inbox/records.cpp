/*
 * Turns the JSON of a service request into typed records, one RecordReader for each nested object.
 * Each reader gets a table of field names whose order is also the order of values in the
 * positional form, so moving a row changes how arrays are read. Text is checked here for type
 * only; limits on content are left to the ingest.
 */
#include "mission_inbox/records.h"

namespace velto::mission_inbox {
namespace {

using json::Json;
using json::RecordReader;

// Only the name is required, so a positional attachment may stop after its first value.
MissionAttachmentPayload read_attachment(const Json& v) {
  RecordReader f(v, "MissionAttachmentPayload", {{"name"}, {"mime_type"}, {"size_bytes"}, {"url"}},
                 RecordReader::Arrays::MayEndShort);
  MissionAttachmentPayload a;
  a.name = f.req_string("name");
  a.mime_type = f.opt_string("mime_type");
  // The unsigned conversion refuses a negative size such as -1 instead of wrapping it.
  if (auto* s = f.get("size_bytes")) a.size_bytes = json::as_u64(*s);
  a.url = f.opt_string("url");
  return a;
}

}  // namespace

// Fields are looked up by the first spelling in their row, whichever one the message used. The
// required client and price close the table, at positions 14 and 15.
ServiceRequestParams read_service_request_params(const Json& value) {
  RecordReader f(value, "ServiceRequestParams",
                 {{"missionId"},
                  {"serviceName"},
                  {"serviceSlug"},
                  {"requestSummary"},
                  {"desiredOutcome"},
                  {"scopeSummary", "scope_summary"},
                  {"unitOfWork", "unit_of_work"},
                  {"pricingTier", "pricing_tier"},
                  {"deliverableExpected", "deliverable_expected"},
                  {"dueDate", "due_date"},
                  {"briefMarkdown"},
                  {"paymentIntentId", "payment_intent_id"},
                  {"attachments"},
                  {"client"},
                  {"priceEur"}},
                 RecordReader::Arrays::MayEndShort);
  ServiceRequestParams p;
  p.missionId = f.req_string("missionId");
  p.serviceName = f.req_string("serviceName");
  p.serviceSlug = f.req_string("serviceSlug");
  p.requestSummary = f.string_or_empty("requestSummary");
  p.desiredOutcome = f.string_or_empty("desiredOutcome");
  p.scopeSummary = f.string_or_empty("scopeSummary");
  p.unitOfWork = f.string_or_empty("unitOfWork");
  p.pricingTier = f.string_or_empty("pricingTier");
  p.deliverableExpected = f.string_or_empty("deliverableExpected");
  p.dueDate = f.string_or_empty("dueDate");
  p.briefMarkdown = f.req_string("briefMarkdown");
  p.paymentIntentId = f.string_or_empty("paymentIntentId");
  if (const Json* list = f.get("attachments")) {
    // Checked before the loop, because iterating a JSON object would visit its values as if they
    // were attachments.
    if (!list->is_array()) json::type_mismatch(*list, "a sequence");
    for (const auto& a : *list) p.attachments.push_back(read_attachment(a));
  }
  RecordReader client(f.require("client"), "MissionClient", {{"email"}}, RecordReader::Arrays::MayEndShort);
  p.client.email = client.req_string("email");
  p.priceEur = json::as_f64(f.require("priceEur"));
  return p;
}

}  // namespace velto::mission_inbox
