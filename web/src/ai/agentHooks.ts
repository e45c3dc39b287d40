// The window's view of the agents and AI preferences: installed agents (asked once per
// mount), the default agent and target with their setters, the vault's guidance files,
// and the telemetry consent that the settings carry.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, invokeCommand, isNativeHost } from '../shell/backend';
import { telemetryClient } from '../shell/telemetry';
import type { Settings } from '../shell/appSettings';
import {
  CHECKING_GUIDANCE,
  agentEntry,
  agentStatusesFromBackend,
  agentTargetId,
  agentsPromptVisible,
  buildAiTargets,
  defaultAgentOfTarget,
  dismissAgentsPrompt,
  failedAgentStatuses,
  guidanceFromBackend,
  initialAgentStatuses,
  isAgentInstalled,
  nextAgent,
  readinessFromStatus,
  resolveDefaultTarget,
  type AgentReadiness,
  type AgentStatusMap,
  type AiAgentId,
  type AiTarget,
  type VaultGuidanceStatus,
} from './agentCatalog';

export function useAgentStatuses(): AgentStatusMap {
  const [statuses, setStatuses] = useState<AgentStatusMap>(initialAgentStatuses);
  useEffect(() => {
    let alive = true;
    const ask = () => {
      invokeCommand('get_ai_agents_status').then(
        (raw) => alive && setStatuses(agentStatusesFromBackend(raw)),
        () => alive && setStatuses(failedAgentStatuses()),
      );
    };
    // The check runs several programs; it waits until the page has drawn.
    if (typeof window.requestIdleCallback === 'function') {
      const handle = window.requestIdleCallback(ask);
      return () => {
        alive = false;
        window.cancelIdleCallback(handle);
      };
    }
    const timer = setTimeout(ask, 0);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, []);
  return statuses;
}

export interface AiAgentPreferences {
  targets: AiTarget[];
  defaultAiAgent: AiAgentId;
  defaultAiTarget: AiTarget;
  defaultAiAgentLabel: string;
  defaultAiAgentReadiness: AgentReadiness;
  defaultAiAgentReady: boolean;
  defaultAiTargetReady: boolean;
  setDefaultAiAgent(agent: AiAgentId): Promise<void>;
  setDefaultAiTarget(targetId: string): Promise<void>;
  cycleDefaultAiAgent(): Promise<void>;
}

/** Readiness of a target: models always; agents by status, and always in browser mode. */
export function targetReadiness(target: AiTarget, statuses: AgentStatusMap): AgentReadiness {
  if (target.kind === 'api_model' || !isNativeHost()) return 'ready';
  return readinessFromStatus(statuses, target.agent);
}

export function useAiAgentPreferences(
  settings: Settings | null,
  statuses: AgentStatusMap,
  saveSettings: (patch: Settings) => Promise<void>,
  toast: (text: string) => void,
): AiAgentPreferences {
  const providers = settings?.ai_model_providers;
  const targets = useMemo(() => buildAiTargets(providers), [providers]);
  const defaultAiTarget = useMemo(() => resolveDefaultTarget(settings, targets), [settings, targets]);
  const defaultAiAgent = defaultAgentOfTarget(defaultAiTarget);
  const readiness: AgentReadiness = settings === null ? 'checking' : targetReadiness(defaultAiTarget, statuses);

  const save = useCallback((patch: Settings, message: string) => saveSettings(patch).then(
    () => toast(message),
    (error) => toast(errorText(error)),
  ), [saveSettings, toast]);

  const setDefaultAiAgent = useCallback((agent: AiAgentId) => save(
    { default_ai_agent: agent, default_ai_target: agentTargetId(agent) },
    `Default AI agent: ${agentEntry(agent).label}`,
  ), [save]);

  const setDefaultAiTarget = useCallback((targetId: string) => {
    const target = targets.find((t) => t.id === targetId);
    return save({ default_ai_target: targetId }, `Default AI target: ${target?.label ?? targetId}`);
  }, [save, targets]);

  const cycleDefaultAiAgent = useCallback(() => setDefaultAiAgent(nextAgent(defaultAiAgent)), [setDefaultAiAgent, defaultAiAgent]);

  return {
    targets,
    defaultAiAgent,
    defaultAiTarget,
    defaultAiAgentLabel: defaultAiTarget.label,
    defaultAiAgentReadiness: readiness,
    defaultAiAgentReady: readiness === 'ready',
    defaultAiTargetReady: defaultAiTarget.kind === 'api_model' || isAgentInstalled(statuses, defaultAiTarget.agent),
    setDefaultAiAgent,
    setDefaultAiTarget,
    cycleDefaultAiAgent,
  };
}

/** The vault's AGENTS.md, CLAUDE.md and GEMINI.md state, asked again when the key changes. */
export function useVaultGuidanceStatus(vaultPath: string | null, refreshKey: string): { status: VaultGuidanceStatus; refresh: () => Promise<VaultGuidanceStatus> } {
  const [status, setStatus] = useState<VaultGuidanceStatus>(CHECKING_GUIDANCE);
  const latest = useRef(0);
  const refresh = useCallback(async () => {
    const ticket = ++latest.current;
    if (!vaultPath) {
      setStatus(CHECKING_GUIDANCE);
      return CHECKING_GUIDANCE;
    }
    const next = await invokeCommand('get_vault_ai_guidance_status', { vaultPath }).then(guidanceFromBackend, () => CHECKING_GUIDANCE);
    if (ticket === latest.current) setStatus(next);
    return next;
  }, [vaultPath]);
  useEffect(() => {
    void refresh();
  }, [refresh, refreshKey]);
  return { status, refresh };
}

// ---- telemetry consent ------------------------------------------------------------------

export interface TelemetryConsent {
  crashReporting: boolean;
  analytics: boolean;
  anonymousId: string | null;
  releaseChannel: 'alpha' | 'stable';
}

export function consentFromSettings(settings: Settings): TelemetryConsent {
  const id = typeof settings.anonymous_id === 'string' && settings.anonymous_id.trim() !== '' ? settings.anonymous_id : null;
  return {
    crashReporting: settings.crash_reporting_enabled === true,
    analytics: settings.analytics_enabled === true,
    anonymousId: id,
    releaseChannel: settings.release_channel === 'alpha' ? 'alpha' : 'stable',
  };
}

/** Starts or stops crash reporting and analytics as the consent says. */
export async function applyTelemetryConsent(consent: TelemetryConsent, client = telemetryClient): Promise<void> {
  const wasCrash = client.crashReportingOn();
  if (consent.crashReporting && consent.anonymousId) {
    if (!wasCrash) client.startCrashReporting(consent.anonymousId);
  } else if (wasCrash) {
    client.stopCrashReporting();
    await invokeCommand('reinit_telemetry').catch((error) => console.warn('[telemetry] Reinit failed:', error));
  }
  const wasAnalytics = client.analyticsOn();
  if (!consent.analytics) {
    if (wasAnalytics) client.stopAnalytics();
  } else if (consent.anonymousId) {
    if (wasAnalytics) client.updateReleaseChannel(consent.releaseChannel);
    else client.startAnalytics(consent.anonymousId, consent.releaseChannel);
  }
}

export function useTelemetryConsent(settings: Settings | null): void {
  const loaded = settings !== null;
  const crash = settings?.crash_reporting_enabled;
  const analytics = settings?.analytics_enabled;
  const id = settings?.anonymous_id;
  const channel = settings?.release_channel;
  useEffect(() => {
    if (!loaded) return;
    void applyTelemetryConsent(consentFromSettings({ crash_reporting_enabled: crash, analytics_enabled: analytics, anonymous_id: id, release_channel: channel }));
  }, [loaded, crash, analytics, id, channel]);
}

export interface AgentsPromptGate {
  /** The main window shows the AI-agents screen instead of its layout. */
  showPrompt: boolean;
  /** The screen's continue action: the prompt never shows again. */
  dismiss(): void;
}

/**
 * Whether the AI-agents screen shows once a vault is ready. The flags are read from local
 * storage at each render (another window may have dismissed it); an open MCP set-up dialog
 * keeps the screen back without dismissing it.
 */
export function useAgentsPromptGate(vaultReady: boolean, mcpDialogOpen = false): AgentsPromptGate {
  // Set on dismissal, so the screen goes even when storage refuses the flags.
  const [dismissedHere, setDismissedHere] = useState(false);
  const dismiss = useCallback(() => {
    dismissAgentsPrompt();
    setDismissedHere(true);
  }, []);
  return { showPrompt: !dismissedHere && agentsPromptVisible(vaultReady, mcpDialogOpen), dismiss };
}
