// The status bar's AI item: the default target with its icon, a warning when it cannot
// run, and either the workspace button or (AI features off) the menu of agents and models.
import { Bot, Check, Cpu } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import {
  AGENT_CATALOG, agentEntry, agentStatus, anyAgentChecking, anyAgentInstalled, guidanceNeedsAttention, guidanceSummary,
  isAgentInstalled, isLocalModelTarget, type AgentStatusMap, type AiAgentId, type AiTarget, type VaultGuidanceStatus,
} from '../ai/agentCatalog';
import type { AiItem } from './StatusBar';

export interface AiItemInputs {
  t: Translator;
  statuses: AgentStatusMap;
  targets: readonly AiTarget[];
  defaultTarget: AiTarget;
  guidance: VaultGuidanceStatus;
  featuresEnabled: boolean;
  onOpenWorkspace(): void;
  onChooseAgent(agent: AiAgentId): void;
  onChooseTarget(id: string): void;
  onInstall(url: string): void;
  onRestoreGuidance(): void;
}

/** The tooltip: the target, or what stops it, with the vault guidance when it matters. */
export function aiTooltip(input: Pick<AiItemInputs, 't' | 'statuses' | 'defaultTarget' | 'guidance'>): string {
  const { t, statuses, defaultTarget: target, guidance } = input;
  if (target.kind !== 'agent') return t('status.ai.defaultTarget', { target: target.label });
  let base: string;
  if (!anyAgentInstalled(statuses)) base = t('status.ai.noAgentsTooltip');
  else if (!isAgentInstalled(statuses, target.agent)) base = t('status.ai.selectedMissing', { agent: agentEntry(target.agent).label });
  else {
    const version = agentStatus(statuses, target.agent).version;
    base = t('status.ai.defaultAgent', { agent: agentEntry(target.agent).label, version: version ? ` ${version}` : '' });
  }
  const states = [guidance.agentsState, guidance.claudeState, guidance.geminiState];
  if (guidanceNeedsAttention(guidance)) return t('status.ai.restoreDetails', { base, summary: guidanceSummary(guidance) });
  if (states.includes('custom')) return t('status.ai.withGuidance', { base, summary: guidanceSummary(guidance) });
  return base;
}

/** The item, or null while any agent is still being checked. */
export function buildAiItem(input: AiItemInputs): AiItem | null {
  const { t, statuses, defaultTarget: target, guidance } = input;
  if (anyAgentChecking(statuses)) return null;
  const agentTarget = target.kind === 'agent';
  const warning = (agentTarget && (!anyAgentInstalled(statuses) || !isAgentInstalled(statuses, target.agent))) || guidanceNeedsAttention(guidance);
  const installed = AGENT_CATALOG.filter((e) => isAgentInstalled(statuses, e.id));
  const switcher = !warning && installed.some((e) => !agentTarget || e.id !== target.agent);
  const icon = agentTarget ? <img src={agentEntry(target.agent).icon} alt="" width={12} height={12} /> : <Cpu size={12} aria-hidden />;
  const item: AiItem = { icon, shortLabel: target.shortLabel, tooltip: aiTooltip(input), warning, switcher };
  if (input.featuresEnabled) return { ...item, onOpenWorkspace: input.onOpenWorkspace };
  const header = !agentTarget ? t('status.ai.defaultTarget', { target: target.label })
    : isAgentInstalled(statuses, target.agent) ? t('status.ai.active', { agent: agentEntry(target.agent).label }) : t('status.ai.unavailable');
  const missing = AGENT_CATALOG.filter((e) => !isAgentInstalled(statuses, e.id));
  const models = input.targets.filter((x) => x.kind === 'api_model');
  const checkingGuidance = [guidance.agentsState, guidance.claudeState, guidance.geminiState].includes('checking');
  const menu = (
    <div className="status-ai-menu" role="menu">
      <div className="status-ai-menu__header">{header}</div>
      {installed.length === 0 ? <div className="status-ai-menu__empty">{t('status.ai.noAgents')}</div> : installed.map((entry) => {
        const chosen = agentTarget && target.agent === entry.id;
        const version = agentStatus(statuses, entry.id).version;
        return (
          <button key={entry.id} type="button" role="menuitemradio" aria-checked={chosen} data-testid={`status-ai-agent-${entry.id}`}
            onClick={() => input.onChooseAgent(entry.id)}>
            <img src={entry.icon} alt="" width={14} height={14} /> {entry.label}{version ? ` ${version}` : ''}{chosen ? <Check size={12} aria-hidden /> : null}
          </button>
        );
      })}
      {models.length > 0 ? (
        <>
          <div className="status-ai-menu__header">{t('status.ai.modelTargets')}</div>
          {models.map((model) => (
            <button key={model.id} type="button" role="menuitemradio" aria-checked={model.id === target.id} onClick={() => input.onChooseTarget(model.id)}>
              <Cpu size={14} aria-hidden /> {model.label} <span className="status-ai-menu__muted">{t(isLocalModelTarget(model) ? 'status.ai.localChat' : 'status.ai.apiChat')}</span>
            </button>
          ))}
        </>
      ) : null}
      {missing.length > 0 ? (
        <>
          <div className="status-ai-menu__header">{t('status.ai.install')}</div>
          {missing.map((entry) => (
            <button key={entry.id} type="button" role="menuitem" onClick={() => input.onInstall(entry.installUrl)}>
              <Bot size={14} aria-hidden /> {t('status.ai.installAgent', { agent: entry.label })}
            </button>
          ))}
        </>
      ) : null}
      {!checkingGuidance ? (
        <>
          <div className="status-ai-menu__header">{t('status.ai.vaultGuidance')}</div>
          <div className="status-ai-menu__empty">{guidanceSummary(guidance)}</div>
          {guidance.canRestore ? <button type="button" role="menuitem" onClick={input.onRestoreGuidance}>{t('status.ai.restoreGuidance')}</button> : null}
        </>
      ) : null}
    </div>
  );
  return { ...item, menu };
}
