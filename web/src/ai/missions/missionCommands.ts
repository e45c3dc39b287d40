// The mission cycle and work commands. In browser mode a wrapper calls only a handler a
// test installed in `__mockHandlers`, and otherwise answers nothing: the panels then show
// what the note's frontmatter says.
import { invokeCommand, isNativeHost, type InvokableArgMap, type InvokableName, type ResultOf } from '../../shell/backend';
import type { AiAgentId } from '../agentCatalog';
import { emit } from '../../shell/events';

export interface MissionCycleEvent {
  id: string;
  type: string;
  missionId: string;
  version: number;
  messageId: string;
  fromAddress: string;
  createdAt: string;
  summary: string;
  fields: unknown;
}

export interface MissionCycleSummary {
  missionId: string;
  version: number;
  cycleStatus: string;
  partnerName: string;
  partnerEmail: string;
  partnerKeyHash: string;
  events: MissionCycleEvent[];
}

export interface MissionSnapshots { missionId: string; version: number; sent: string; received: string }
export interface MissionSemanticReport { analysisKind: string; agentId?: string | null; agentError?: string | null; markdown: string }
export interface WorkLinkSummary { workPath: string; isGitRepo: boolean }
export interface WorkSummary {
  isGitRepo: boolean;
  commitsCount: number;
  filesChanged: number;
  linesAdded: number;
  linesRemoved: number;
  commits: Array<{ sha: string; shortSha: string; message: string }>;
}
export interface WorkFileActivity {
  detected: boolean;
  activeDaysCount: number;
  activeFilesCount: number;
  recentFiles: Array<{ path: string; modifiedAt?: string | number | null }>;
  scanLimited: boolean;
}
export interface AiSessionsSummary { detected: boolean; sessionsCount: number; supervisedSeconds: number; fileMentions: string[] }
export interface WorkDraft { markdown: string; kind: string; agentError?: string | null }

/** Which mission and agent a call is about. */
export interface MissionScope {
  vaultPath: string;
  missionId: string;
}
export interface AgentScope {
  agent: AiAgentId;
  useAgent: boolean;
  locale: string;
}

async function call<Name extends InvokableName>(cmd: Name, args: InvokableArgMap[Name]): Promise<ResultOf<Name> | null> {
  if (!isNativeHost() && typeof window.__mockHandlers?.[cmd] !== 'function') return null;
  const answer = await invokeCommand<InvokableName>(cmd, args) as ResultOf<Name>;
  return answer ?? null;
}

export const missionCommands = {
  cycleSummary: (s: MissionScope) => call('mission_cycle_summary', { ...s }),
  workLinkCreate: (s: MissionScope, folderPath: string) => call('mission_work_link_create', { ...s, folderPath }),
  workLinkGet: (s: MissionScope) => call('mission_work_link_get', { ...s }),
  workSummary: (s: MissionScope) => call('mission_work_summary', { ...s }),
  aiSessions: (s: MissionScope) => call('mission_ai_sessions', { ...s }),
  fileActivity: (s: MissionScope) => call('mission_file_activity', { ...s }),
  /** The saved progress note: the backend answers its text; a whole draft record is read too. */
  async workDraftGet(s: MissionScope): Promise<string | null> {
    const answer = await call('mission_work_draft_get', { ...s });
    if (typeof answer === 'string') return answer;
    if (answer && typeof answer === 'object' && typeof (answer as WorkDraft).markdown === 'string') return (answer as WorkDraft).markdown;
    return null;
  },
  workDraftPrepare: (s: MissionScope, a: AgentScope) => call('mission_work_draft_prepare', { ...s, ...a }),
  async workDraftSave(s: MissionScope, markdown: string): Promise<void> {
    await call('mission_work_draft_save', { ...s, markdown });
  },
  snapshots: (s: MissionScope, version: number) => call('mission_cycle_snapshots', { ...s, version }),
  semanticReport: (s: MissionScope, version: number, a: AgentScope) => call('mission_semantic_report', { ...s, version, ...a }),
};

export function requestMissionCycleRefresh(missionId: string): void {
  emit('velto:mission-cycle-refresh', { missionId });
}
