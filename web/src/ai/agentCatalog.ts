// The five local agent programs the app knows, the model providers of the settings, and
// the AI targets a chat can run on. Pure rules: the hooks that ask the backend live in
// agentHooks.ts.

export type AiAgentId = 'claude_code' | 'codex' | 'opencode' | 'pi' | 'gemini';

export interface AgentCatalogEntry {
  id: AiAgentId;
  label: string;
  shortLabel: string;
  icon: string;
  installUrl: string;
}

export const AGENT_CATALOG: readonly AgentCatalogEntry[] = [
  { id: 'claude_code', label: 'Claude Code', shortLabel: 'Claude', icon: '/ai-agent-icons/claude-code.svg', installUrl: 'https://docs.anthropic.com/en/docs/claude-code' },
  { id: 'codex', label: 'Codex', shortLabel: 'Codex', icon: '/ai-agent-icons/codex.svg', installUrl: 'https://github.com/openai/codex' },
  { id: 'opencode', label: 'OpenCode', shortLabel: 'OpenCode', icon: '/ai-agent-icons/opencode.svg', installUrl: 'https://opencode.ai/docs/' },
  { id: 'pi', label: 'Pi', shortLabel: 'Pi', icon: '/ai-agent-icons/pi.svg', installUrl: 'https://github.com/badlogic/pi-mono' },
  { id: 'gemini', label: 'Gemini CLI', shortLabel: 'Gemini', icon: '/ai-agent-icons/gemini.svg', installUrl: 'https://github.com/google-gemini/gemini-cli' },
];

export const DEFAULT_AI_AGENT: AiAgentId = 'claude_code';

// ---- availability ---------------------------------------------------------------------

export type AgentAvailabilityStatus = 'checking' | 'installed' | 'missing';
export interface AgentAvailability {
  status: AgentAvailabilityStatus;
  version: string | null;
}
export type AgentStatusMap = Record<AiAgentId, AgentAvailability>;

function mapAgents(make: (id: AiAgentId) => AgentAvailability): AgentStatusMap {
  return Object.fromEntries(AGENT_CATALOG.map((entry) => [entry.id, make(entry.id)])) as AgentStatusMap;
}

export const initialAgentStatuses = (): AgentStatusMap => mapAgents(() => ({ status: 'checking', version: null }));
export const failedAgentStatuses = (): AgentStatusMap => mapAgents(() => ({ status: 'missing', version: null }));

/** The backend's `AiAgentsStatus` ({installed, version} per agent) as a status map. */
export function agentStatusesFromBackend(raw: unknown): AgentStatusMap {
  const record = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  return mapAgents((id) => {
    const item = record[id] && typeof record[id] === 'object' ? (record[id] as Record<string, unknown>) : {};
    const version = typeof item.version === 'string' ? item.version : null;
    return { status: item.installed === true ? 'installed' : 'missing', version };
  });
}

export function agentStatus(statuses: AgentStatusMap, id: AiAgentId): AgentAvailability {
  return statuses[id] ?? { status: 'checking', version: null };
}

export function isAgentId(value: unknown): value is AiAgentId {
  return typeof value === 'string' && AGENT_CATALOG.some((entry) => entry.id === value);
}

export function agentIdOrDefault(value: unknown): AiAgentId {
  const text = typeof value === 'string' ? value.trim() : value;
  return isAgentId(text) ? text : DEFAULT_AI_AGENT;
}

export function agentEntry(id: unknown): AgentCatalogEntry {
  return AGENT_CATALOG.find((entry) => entry.id === id) ?? AGENT_CATALOG[0];
}

export const anyAgentChecking = (statuses: AgentStatusMap) => AGENT_CATALOG.some((e) => agentStatus(statuses, e.id).status === 'checking');
export const isAgentInstalled = (statuses: AgentStatusMap, id: AiAgentId) => agentStatus(statuses, id).status === 'installed';
export const anyAgentInstalled = (statuses: AgentStatusMap) => AGENT_CATALOG.some((e) => isAgentInstalled(statuses, e.id));

export function nextAgent(current: unknown): AiAgentId {
  const index = AGENT_CATALOG.findIndex((entry) => entry.id === current);
  if (index < 0) return DEFAULT_AI_AGENT;
  return AGENT_CATALOG[(index + 1) % AGENT_CATALOG.length].id;
}

// ---- model providers ------------------------------------------------------------------

export type AiModelProviderKind = 'ollama' | 'lm_studio' | 'open_ai' | 'anthropic' | 'gemini' | 'open_router' | 'open_ai_compatible';
export type ApiKeyStorage = 'none' | 'env' | 'local_file';

export interface AiModelCapabilities {
  streaming: boolean;
  tools: boolean;
  vision: boolean;
  json_mode: boolean;
  reasoning: boolean;
}

export interface AiModelDefinition {
  id: string;
  display_name: string | null;
  context_window?: number | null;
  max_output_tokens?: number | null;
  capabilities: AiModelCapabilities;
}

export interface AiModelProvider {
  id: string;
  name: string;
  kind: AiModelProviderKind;
  base_url: string | null;
  api_key_storage: ApiKeyStorage;
  api_key_env_var: string | null;
  headers?: Record<string, string> | null;
  models: AiModelDefinition[];
}

export interface ProviderPreset {
  kind: AiModelProviderKind;
  name: string;
  labelKey: string;
  baseUrl: string;
  runtimeBaseUrl: string | null;
  defaultModelId: string;
  apiKeyStorage: ApiKeyStorage;
  apiKeyEnvVar: string | null;
  local: boolean;
}

// The same bases the backend's provider catalogue carries.
export const PROVIDER_PRESETS: readonly ProviderPreset[] = [
  { kind: 'ollama', name: 'Ollama', labelKey: 'settings.aiProviders.kind.ollama', baseUrl: 'http://localhost:11434/v1', runtimeBaseUrl: 'http://localhost:11434/v1', defaultModelId: 'llama3.2', apiKeyStorage: 'none', apiKeyEnvVar: null, local: true },
  { kind: 'lm_studio', name: 'LM Studio', labelKey: 'settings.aiProviders.kind.lmStudio', baseUrl: 'http://127.0.0.1:1234/v1', runtimeBaseUrl: 'http://127.0.0.1:1234/v1', defaultModelId: 'llama3.2', apiKeyStorage: 'none', apiKeyEnvVar: null, local: true },
  { kind: 'open_ai', name: 'OpenAI', labelKey: 'settings.aiProviders.kind.openAi', baseUrl: 'https://api.openai.com/v1', runtimeBaseUrl: 'https://api.openai.com/v1', defaultModelId: 'gpt-4.1-mini', apiKeyStorage: 'local_file', apiKeyEnvVar: 'OPENAI_API_KEY', local: false },
  { kind: 'anthropic', name: 'Anthropic', labelKey: 'settings.aiProviders.kind.anthropic', baseUrl: 'https://api.anthropic.com/v1', runtimeBaseUrl: 'https://api.anthropic.com/v1', defaultModelId: 'claude-3-5-sonnet-latest', apiKeyStorage: 'local_file', apiKeyEnvVar: 'ANTHROPIC_API_KEY', local: false },
  { kind: 'gemini', name: 'Gemini', labelKey: 'settings.aiProviders.kind.gemini', baseUrl: 'https://generativelanguage.googleapis.com/v1beta/openai', runtimeBaseUrl: 'https://generativelanguage.googleapis.com/v1beta/openai', defaultModelId: 'gemini-2.5-flash', apiKeyStorage: 'local_file', apiKeyEnvVar: 'GEMINI_API_KEY', local: false },
  { kind: 'open_router', name: 'OpenRouter', labelKey: 'settings.aiProviders.kind.openRouter', baseUrl: 'https://openrouter.ai/api/v1', runtimeBaseUrl: 'https://openrouter.ai/api/v1', defaultModelId: 'openai/gpt-4.1-mini', apiKeyStorage: 'local_file', apiKeyEnvVar: 'OPENROUTER_API_KEY', local: false },
  { kind: 'open_ai_compatible', name: 'Custom provider', labelKey: 'settings.aiProviders.kind.compatible', baseUrl: 'https://api.example.com/v1', runtimeBaseUrl: null, defaultModelId: 'gpt-4.1-mini', apiKeyStorage: 'local_file', apiKeyEnvVar: 'OPENAI_API_KEY', local: false },
];

export function providerPreset(kind: string): ProviderPreset {
  const preset = PROVIDER_PRESETS.find((p) => p.kind === kind);
  if (!preset) throw new Error(`Unknown AI model provider kind: ${kind}`);
  return preset;
}

function blankToNull(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  const text = value.trim();
  return text === '' ? null : text;
}

function normalizeModel(raw: unknown): AiModelDefinition | null {
  if (!raw || typeof raw !== 'object') return null;
  const model = raw as Record<string, unknown>;
  const id = blankToNull(model.id);
  if (!id) return null;
  const caps = model.capabilities && typeof model.capabilities === 'object' ? (model.capabilities as Record<string, unknown>) : {};
  const flag = (name: string) => caps[name] === true;
  return {
    id,
    display_name: blankToNull(model.display_name),
    context_window: typeof model.context_window === 'number' ? model.context_window : null,
    max_output_tokens: typeof model.max_output_tokens === 'number' ? model.max_output_tokens : null,
    capabilities: { streaming: flag('streaming'), tools: flag('tools'), vision: flag('vision'), json_mode: flag('json_mode'), reasoning: flag('reasoning') },
  };
}

/** The settings' `ai_model_providers` that can serve a chat, cleaned. */
export function usableProviders(raw: unknown): AiModelProvider[] {
  if (!Array.isArray(raw)) return [];
  const providers: AiModelProvider[] = [];
  for (const item of raw) {
    if (!item || typeof item !== 'object') continue;
    const p = item as Record<string, unknown>;
    const id = blankToNull(p.id)?.toLowerCase() ?? null;
    const name = blankToNull(p.name);
    const models = Array.isArray(p.models) ? p.models.map(normalizeModel).filter((m): m is AiModelDefinition => m !== null) : [];
    if (!id || !name || models.length === 0) continue;
    const envVar = blankToNull(p.api_key_env_var);
    const storage: ApiKeyStorage = p.api_key_storage === 'local_file' ? 'local_file'
      : p.api_key_storage === 'env' || envVar ? 'env' : 'none';
    const headers = p.headers && typeof p.headers === 'object' ? (p.headers as Record<string, string>) : null;
    providers.push({
      id,
      name,
      kind: (typeof p.kind === 'string' ? p.kind : 'open_ai_compatible') as AiModelProviderKind,
      base_url: blankToNull(p.base_url),
      api_key_storage: storage,
      api_key_env_var: envVar,
      headers,
      models,
    });
  }
  return providers;
}

// ---- targets --------------------------------------------------------------------------

export interface AgentTarget {
  kind: 'agent';
  agent: AiAgentId;
  id: string;
  label: string;
  shortLabel: string;
}

export interface ModelTarget {
  kind: 'api_model';
  provider: AiModelProvider;
  model: AiModelDefinition;
  id: string;
  label: string;
  shortLabel: string;
}

export type AiTarget = AgentTarget | ModelTarget;

export const agentTargetId = (agent: AiAgentId) => `agent:${agent}`;

export function agentTargets(): AgentTarget[] {
  return AGENT_CATALOG.map((entry) => ({ kind: 'agent', agent: entry.id, id: agentTargetId(entry.id), label: entry.label, shortLabel: entry.shortLabel }));
}

/** Every target: the five agents in catalogue order, then each model of each usable provider. */
export function buildAiTargets(providersSetting: unknown): AiTarget[] {
  const targets: AiTarget[] = agentTargets();
  for (const provider of usableProviders(providersSetting)) {
    for (const model of provider.models) {
      const shown = model.display_name ?? model.id;
      targets.push({ kind: 'api_model', provider, model, id: `model:${provider.id}/${model.id}`, label: `${provider.name} · ${shown}`, shortLabel: shown });
    }
  }
  return targets;
}

export function isLocalModelTarget(target: AiTarget): boolean {
  return target.kind === 'api_model' && PROVIDER_PRESETS.some((p) => p.kind === target.provider.kind && p.local);
}

/** The stored default target when it still exists, else the default agent's target. */
export function resolveDefaultTarget(settings: Record<string, unknown> | null | undefined, targets: readonly AiTarget[]): AiTarget {
  const stored = blankToNull(settings?.default_ai_target);
  const named = stored ? targets.find((t) => t.id === stored) : undefined;
  if (named) return named;
  const agent = agentIdOrDefault(settings?.default_ai_agent);
  return targets.find((t) => t.id === agentTargetId(agent)) ?? targets.find((t) => t.kind === 'agent') ?? agentTargets()[0];
}

export const defaultAgentOfTarget = (target: AiTarget): AiAgentId => (target.kind === 'agent' ? target.agent : DEFAULT_AI_AGENT);

export type AgentReadiness = 'checking' | 'ready' | 'missing';

export function readinessFromStatus(statuses: AgentStatusMap, agent: AiAgentId): AgentReadiness {
  const status = agentStatus(statuses, agent).status;
  return status === 'installed' ? 'ready' : status === 'checking' ? 'checking' : 'missing';
}

export const aiFeaturesEnabled = (settings: Record<string, unknown> | null | undefined) => settings?.ai_features_enabled !== false;

// ---- vault guidance -------------------------------------------------------------------

export type GuidanceState = 'managed' | 'missing' | 'broken' | 'custom' | 'checking';
export interface VaultGuidanceStatus {
  agentsState: GuidanceState;
  claudeState: GuidanceState;
  geminiState: GuidanceState;
  canRestore: boolean;
}

export const CHECKING_GUIDANCE: VaultGuidanceStatus = Object.freeze({ agentsState: 'checking', claudeState: 'checking', geminiState: 'checking', canRestore: false });

function guidanceState(value: unknown): GuidanceState {
  return value === 'managed' || value === 'missing' || value === 'broken' || value === 'custom' ? value : 'checking';
}

export function guidanceFromBackend(raw: unknown): VaultGuidanceStatus {
  const r = raw && typeof raw === 'object' ? (raw as Record<string, unknown>) : {};
  return { agentsState: guidanceState(r.agents_state), claudeState: guidanceState(r.claude_state), geminiState: guidanceState(r.gemini_state), canRestore: r.can_restore === true };
}

const GUIDANCE_FILES = new Set(['AGENTS.md', 'CLAUDE.md', 'GEMINI.md']);

/** A key that changes whenever one of the three guidance files changes. */
export function guidanceFingerprint(entries: ReadonlyArray<{ path: string; filename: string; modifiedAt: number | null; fileSize: number }>): string {
  return entries
    .filter((e) => GUIDANCE_FILES.has(e.filename))
    .map((e) => `${e.path}:${e.modifiedAt ?? 0}:${e.fileSize}`)
    .sort()
    .join('|');
}

const isProblem = (state: GuidanceState) => state === 'missing' || state === 'broken';

export function guidanceSummary(status: VaultGuidanceStatus): string {
  const { agentsState, claudeState, geminiState } = status;
  if ([agentsState, claudeState, geminiState].includes('checking')) return 'Checking vault guidance…';
  if (isProblem(agentsState)) return 'Velto guidance missing or broken';
  if (isProblem(claudeState)) return 'Claude compatibility shim missing or broken';
  if (geminiState === 'missing') return 'Gemini guidance can be created';
  if (geminiState === 'broken') return 'Gemini guidance missing or broken';
  const custom = [['AGENTS.md', agentsState], ['CLAUDE.md', claudeState], ['GEMINI.md', geminiState]]
    .filter(([, state]) => state === 'custom')
    .map(([name]) => name);
  if (custom.length === 1) return `Using custom ${custom[0]}`;
  if (custom.length === 2) return `Custom ${custom[0]} and ${custom[1]} active`;
  if (custom.length === 3) return `Custom ${custom[0]}, ${custom[1]}, and ${custom[2]} active`;
  return 'Velto guidance ready';
}

export function guidanceNeedsAttention(status: VaultGuidanceStatus): boolean {
  const states = [status.agentsState, status.claudeState, status.geminiState];
  return status.canRestore && !states.includes('checking') && states.some(isProblem);
}

// ---- the AI-agents prompt after the first vault ---------------------------------------

const PROMPT_FLAGS = ['velto:ai-agents-onboarding-dismissed', 'velto:claude-code-onboarding-dismissed'];

export function agentsPromptDismissed(): boolean {
  try {
    return PROMPT_FLAGS.some((key) => window.localStorage.getItem(key) === '1');
  } catch {
    return false;
  }
}

export function dismissAgentsPrompt(): void {
  for (const key of PROMPT_FLAGS) {
    try {
      window.localStorage.setItem(key, '1');
    } catch {
      /* storage unavailable: the prompt shows again next time */
    }
  }
}

/** Whether the main window shows the AI-agents screen instead of its layout. */
export function agentsPromptVisible(vaultReady: boolean, mcpDialogOpen: boolean): boolean {
  return vaultReady && !mcpDialogOpen && !agentsPromptDismissed();
}
