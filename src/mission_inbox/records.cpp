#include "mission_inbox/records.h"

#include "core/json_record.h"

namespace velto::mission_inbox {
namespace {

using json::DecodeError;
using json::Json;

using Fields = json::KeyedRecord;

MissionAttachmentPayload read_attachment(const Json& v) {
  Fields f(v, "MissionAttachmentPayload", {{"name"}, {"mime_type"}, {"size_bytes"}, {"url"}});
  MissionAttachmentPayload a;
  a.name = f.text(0);
  if (auto* m = f.opt(1)) a.mime_type = json::as_string(*m);
  if (auto* s = f.opt(2)) a.size_bytes = json::as_u64(*s);
  if (auto* u = f.opt(3)) a.url = json::as_string(*u);
  return a;
}

}  // namespace

ServiceRequestParams read_service_request_params(const Json& value) {
  Fields f(value, "ServiceRequestParams",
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
            {"priceEur"}});
  ServiceRequestParams p;
  p.missionId = f.text(0);
  p.serviceName = f.text(1);
  p.serviceSlug = f.text(2);
  p.requestSummary = f.opt_text(3);
  p.desiredOutcome = f.opt_text(4);
  p.scopeSummary = f.opt_text(5);
  p.unitOfWork = f.opt_text(6);
  p.pricingTier = f.opt_text(7);
  p.deliverableExpected = f.opt_text(8);
  p.dueDate = f.opt_text(9);
  p.briefMarkdown = f.text(10);
  p.paymentIntentId = f.opt_text(11);
  if (const Json* list = f.opt(12)) {
    if (!list->is_array()) json::type_mismatch(*list, "a sequence");
    for (const auto& a : *list) p.attachments.push_back(read_attachment(a));
  }
  Fields client(f.required(13), "MissionClient", {{"email"}});
  p.client.email = client.text(0);
  p.priceEur = json::as_f64(f.required(14));
  return p;
}

}  // namespace velto::mission_inbox
