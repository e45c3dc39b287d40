import { describe, expect, it, vi } from 'vitest';
import {
  agentStatusesFromBackend, agentsPromptVisible, buildAiTargets, dismissAgentsPrompt, guidanceFingerprint, guidanceFromBackend,
  guidanceNeedsAttention, guidanceSummary, nextAgent, providerPreset, resolveDefaultTarget,
} from './agentCatalog';
import { applyTelemetryConsent, consentFromSettings } from './agentHooks';

const PROVIDERS = [
  { id: ' OpenAI ', name: ' OpenAI ', kind: 'open_ai', api_key_env_var: 'OPENAI_API_KEY', models: [{ id: 'gpt-4.1', display_name: ' ' }, { id: ' ' }] },
  { id: 'empty', name: 'Empty', kind: 'ollama', models: [] },
  { id: 'local', name: 'Ollama', kind: 'ollama', models: [{ id: 'llama3.2', display_name: 'Llama' }] },
];

describe('targets', () => {
  it('lists the agents, then each usable model', () => {
    const targets = buildAiTargets(PROVIDERS);
    expect(targets.map((t) => t.id)).toEqual([
      'agent:claude_code', 'agent:codex', 'agent:opencode', 'agent:pi', 'agent:gemini', 'model:openai/gpt-4.1', 'model:local/llama3.2',
    ]);
    const [openai, llama] = targets.slice(5);
    expect(openai).toMatchObject({ label: 'OpenAI · gpt-4.1', shortLabel: 'gpt-4.1' });
    expect(openai.kind === 'api_model' && openai.provider.api_key_storage).toBe('env');
    expect(llama).toMatchObject({ label: 'Ollama · Llama', shortLabel: 'Llama' });
    expect(openai.kind === 'api_model' && openai.model.capabilities).toEqual({ streaming: false, tools: false, vision: false, json_mode: false, reasoning: false });
  });

  it.each([
    [{ default_ai_target: 'model:local/llama3.2' }, 'model:local/llama3.2'],
    [{ default_ai_target: 'model:removed/x', default_ai_agent: 'codex' }, 'agent:codex'],
    [{ default_ai_agent: 'nonsense' }, 'agent:claude_code'],
    [null, 'agent:claude_code'],
  ])('default target of %j is %s', (settings, id) => {
    expect(resolveDefaultTarget(settings, buildAiTargets(PROVIDERS)).id).toBe(id);
  });

  it('cycles agents in catalogue order, refuses unknown provider kinds, and reads agent statuses', () => {
    expect(nextAgent('gemini')).toBe('claude_code');
    expect(nextAgent('nope')).toBe('claude_code');
    expect(() => providerPreset('acme')).toThrow('Unknown AI model provider kind: acme');
    expect(agentStatusesFromBackend({ codex: { installed: true, version: '0.5' }, pi: { installed: false, version: 'old' } })).toMatchObject({
      codex: { status: 'installed', version: '0.5' }, pi: { status: 'missing', version: 'old' }, claude_code: { status: 'missing', version: null },
    });
  });
});

describe('vault guidance', () => {
  const status = (agents: string, claude: string, gemini: string, can_restore = true) => guidanceFromBackend({ agents_state: agents, claude_state: claude, gemini_state: gemini, can_restore });

  it.each([
    [status('managed', 'weird', 'managed'), 'Checking vault guidance…'],
    [status('broken', 'missing', 'missing'), 'Velto guidance missing or broken'],
    [status('managed', 'missing', 'managed'), 'Claude compatibility shim missing or broken'],
    [status('managed', 'managed', 'missing'), 'Gemini guidance can be created'],
    [status('managed', 'managed', 'broken'), 'Gemini guidance missing or broken'],
    [status('custom', 'custom', 'custom'), 'Custom AGENTS.md, CLAUDE.md, and GEMINI.md active'],
    [status('custom', 'managed', 'custom'), 'Custom AGENTS.md and GEMINI.md active'],
    [status('managed', 'custom', 'managed'), 'Using custom CLAUDE.md'],
    [status('managed', 'managed', 'managed'), 'Velto guidance ready'],
  ])('%j → %s', (s, text) => {
    expect(guidanceSummary(s)).toBe(text);
  });

  it('needs attention only when restorable, settled and something is missing', () => {
    expect(guidanceNeedsAttention(status('missing', 'managed', 'managed'))).toBe(true);
    expect(guidanceNeedsAttention(status('missing', 'managed', 'managed', false))).toBe(false);
    expect(guidanceNeedsAttention(status('missing', 'checking', 'managed'))).toBe(false);
  });

  it('fingerprints the three files only', () => {
    const e = (path: string, modifiedAt: number | null, fileSize: number) => ({ path, filename: path.split('/').pop()!, modifiedAt, fileSize });
    expect(guidanceFingerprint([e('/v/GEMINI.md', null, 3), e('/v/a.md', 1, 1), e('/v/AGENTS.md', 5, 10)])).toBe('/v/AGENTS.md:5:10|/v/GEMINI.md:0:3');
  });

  it('shows the agents prompt until either flag is set', () => {
    localStorage.clear();
    expect(agentsPromptVisible(true, false)).toBe(true);
    expect(agentsPromptVisible(true, true)).toBe(false);
    localStorage.setItem('velto:claude-code-onboarding-dismissed', '1');
    expect(agentsPromptVisible(true, false)).toBe(false);
    localStorage.clear();
    dismissAgentsPrompt();
    expect(localStorage.getItem('velto:ai-agents-onboarding-dismissed')).toBe('1');
  });
});

describe('telemetry consent', () => {
  it('starts, updates and stops the clients as the settings say', async () => {
    const invoke = vi.fn(async () => null);
    window.__VELTO__ = { invoke, listen: () => () => {}, channel: () => '', window: { label: 'main', kind: 'main' }, platform: 'linux' };
    const state: { crash: string | null; analytics: { id: string; channel: string } | null } = { crash: null, analytics: null };
    const client = {
      crashReportingOn: () => state.crash !== null,
      analyticsOn: () => state.analytics !== null,
      startCrashReporting: (id: string) => { state.crash = id; },
      stopCrashReporting: () => { state.crash = null; },
      startAnalytics: (id: string, channel: string) => { state.analytics = { id, channel }; },
      updateReleaseChannel: (channel: string) => { if (state.analytics) state.analytics.channel = channel; },
      stopAnalytics: () => { state.analytics = null; },
    };
    const on = consentFromSettings({ crash_reporting_enabled: true, analytics_enabled: true, anonymous_id: 'id-1', release_channel: 'alpha' });
    await applyTelemetryConsent(on, client);
    expect(state).toEqual({ crash: 'id-1', analytics: { id: 'id-1', channel: 'alpha' } });
    await applyTelemetryConsent({ ...on, releaseChannel: 'stable' }, client);
    expect(state.analytics?.channel).toBe('stable');
    expect(invoke).not.toHaveBeenCalled();
    // "Exactly true" only: a stored "true" text is no consent.
    await applyTelemetryConsent(consentFromSettings({ crash_reporting_enabled: 'true', analytics_enabled: false, anonymous_id: 'id-1' }), client);
    expect(state).toEqual({ crash: null, analytics: null });
    expect(invoke).toHaveBeenCalledWith('reinit_telemetry', {});
    delete window.__VELTO__;
  });
});
