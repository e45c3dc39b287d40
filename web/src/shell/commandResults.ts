// What the backend's commands resolve with, for the commands whose answer the page reads
// as a record or a scalar. A command missing here resolves with `unknown`: its callers
// narrow the value themselves. The records are the backend's, written as the page reads
// them (the browser-mode backend and the test mocks are checked against the same types).
import type { InviteResolveResult } from '../ai/missions/inviteLinks';
import type { PreparedProfilePush, PushProfileResult } from '../ai/missions/profilePublish';
import type {
  AiSessionsSummary, MissionCycleSummary, MissionSemanticReport, MissionSnapshots, WorkDraft, WorkFileActivity, WorkLinkSummary, WorkSummary,
} from '../ai/missions/missionCommands';
import type { Settings } from '../settings/settingsModel';

/** The update record of a channel's newest release; null when the running version is current. */
export interface AppUpdateRecord {
  version?: unknown;
  currentVersion?: unknown;
  date?: unknown;
  body?: unknown;
}

export interface CommandResultMap {
  get_build_number: string;
  get_settings: Settings;
  get_note_content: string;
  read_text_from_clipboard: string;
  get_mcp_config_snippet: string;
  save_image: string;
  save_attachment: string;
  copy_image_to_vault: string;
  copy_attachment_to_vault: string;
  check_for_app_update: AppUpdateRecord | null;
  read_velto_address: string | null;
  read_velto_identity_summary: Record<string, unknown> | null;
  invite_resolve_token: InviteResolveResult;
  invite_mint_for_mission: { inviteUrl?: string };
  certify_mission: { delivered?: boolean };
  prepare_profile_push: PreparedProfilePush;
  push_profile: PushProfileResult;
  mission_cycle_summary: MissionCycleSummary;
  mission_work_link_create: WorkLinkSummary;
  mission_work_link_get: WorkLinkSummary;
  mission_work_summary: WorkSummary;
  mission_ai_sessions: AiSessionsSummary;
  mission_file_activity: WorkFileActivity;
  mission_work_draft_get: string | WorkDraft | null;
  mission_work_draft_prepare: WorkDraft;
  mission_cycle_snapshots: MissionSnapshots;
  mission_semantic_report: MissionSemanticReport;
}
