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
import type { VaultEntry } from '../editor/normalize';
import type { AiAgentId } from '../ai/agentCatalog';
import type { GitPullResult, GitPushResult, GitRemoteStatus, LastCommitInfo } from '../git/types';
import type { GitCommit } from '../history/fileHistory';
import type { PulseCommit } from '../history/pulse';
import type { SearchReply } from '../navigation/VaultSearchPanel';
import type { RenameResult } from '../vault/noteOperations';
import type { ModifiedFile } from '../vault/types';
import type { StoredVaultList } from '../vault/vaultList';

/** The update record of a channel's newest release; null when the running version is current. */
export interface AppUpdateRecord {
  version?: unknown;
  currentVersion?: unknown;
  date?: unknown;
  body?: unknown;
}

/** Whether each agent's program is installed, as the backend finds it. */
export type AgentsStatusRecord = Record<AiAgentId, { installed: boolean; version: string | null }>;

/** An entry as the backend lists it: the page fills in every field it leaves out. */
export type RawVaultEntry = Partial<VaultEntry> & { path: string };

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
  mission_work_link_get: WorkLinkSummary | null;
  // Null when the mission has no linked work folder.
  mission_work_summary: WorkSummary | null;
  mission_ai_sessions: AiSessionsSummary | null;
  mission_file_activity: WorkFileActivity | null;
  mission_work_draft_get: string | WorkDraft | null;
  mission_work_draft_prepare: WorkDraft;
  mission_cycle_snapshots: MissionSnapshots;
  mission_semantic_report: MissionSemanticReport;
  // Vaults and their notes.
  list_vault: RawVaultEntry[];
  reload_vault: RawVaultEntry[];
  reload_vault_entry: RawVaultEntry;
  load_vault_list: StoredVaultList;
  get_default_vault_path: string;
  check_vault_exists: boolean;
  create_empty_vault: string;
  create_getting_started_vault: string;
  clone_git_repo: string;
  validate_note_content: boolean;
  sync_note_title: boolean;
  rename_note: RenameResult;
  rename_note_filename: RenameResult;
  move_note_to_folder: RenameResult;
  delete_note: string;
  batch_delete_notes: string[];
  batch_archive_notes: number;
  search_vault: SearchReply;
  sync_mcp_bridge_vault: string;
  check_mcp_status: string;
  register_mcp_tools: string;
  remove_mcp_tools: string;
  detect_system_locale: string;
  get_ai_agents_status: AgentsStatusRecord;
  // Git.
  is_git_repo: boolean;
  git_commit: string;
  git_pull: GitPullResult;
  git_push: GitPushResult;
  git_remote_status: GitRemoteStatus;
  get_last_commit_info: LastCommitInfo | null;
  get_modified_files: ModifiedFile[];
  get_file_history: GitCommit[];
  get_vault_pulse: PulseCommit[];
  get_conflict_files: string[];
  get_conflict_mode: string;
}
