// The "Connect your AI" screen: the first onboarding step, and (without its skip button,
// with texts that follow the agent statuses) the prompt shown once after the onboarding.
import { AlertTriangle, Bot, Check, Cloud, Cpu, Loader2 } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { AGENT_CATALOG, type AgentStatusMap } from '../ai/agentCatalog';
import { CenteredScreen } from './CenteredScreen';

export type AgentsLook = 'checking' | 'installed' | 'missing';

export function agentsLook(statuses: AgentStatusMap): AgentsLook {
  const values = Object.values(statuses);
  if (values.some((s) => s.status === 'checking')) return 'checking';
  return values.some((s) => s.status === 'installed') ? 'installed' : 'missing';
}

export interface AiAgentsScreenProps {
  t: Translator;
  statuses: AgentStatusMap;
  /** The post-onboarding prompt: status-driven texts and no skip button. */
  prompt?: boolean;
  onAccept(): void;
  onSkip(): void;
}

export function AiAgentsScreen({ t, statuses, prompt = false, onAccept, onSkip }: AiAgentsScreenProps) {
  const look = agentsLook(statuses);
  const installed = AGENT_CATALOG.filter((entry) => statuses[entry.id]?.status === 'installed');
  const checking = look === 'checking';
  const claudeMissing = statuses.claude_code?.status !== 'installed';
  const copy = look === 'checking' ? 'checking' : look === 'installed' ? 'installed' : 'missing';
  const title = prompt ? t(`onboarding.cli.copy.${copy}Title`) : t('onboarding.cli.title');
  const description = prompt ? t(`onboarding.cli.copy.${copy}Description`) : t('onboarding.cli.description');
  const mainLabel = prompt
    ? t(installed.length > 0 ? 'onboarding.cli.fallback.continueInstalled' : 'onboarding.cli.fallback.continueMissing')
    : t(installed.length > 0 ? 'onboarding.cli.continue' : 'onboarding.cli.continueWithoutScan');
  const choices = [
    { key: 'localModel', icon: <Cpu size={18} aria-hidden /> },
    { key: 'apiProvider', icon: <Cloud size={18} aria-hidden /> },
    { key: 'codingAgent', icon: <Bot size={18} aria-hidden /> },
  ];
  return (
    <CenteredScreen testId="ai-agents-onboarding-screen" className="onboarding-screen">
      <div className="onboarding-card onboarding-card--wide" data-look={look}>
        <span className={`onboarding-tile onboarding-tile--${look}`}>
          {look === 'checking' ? <Loader2 size={22} className="onboarding-spin" aria-hidden /> : look === 'installed' ? <Check size={22} aria-hidden /> : <AlertTriangle size={22} aria-hidden />}
        </span>
        <h1 className="onboarding-title">{title}</h1>
        <p className="onboarding-subtitle">{description}</p>
        <div className="onboarding-choices">
          {choices.map((choice) => (
            <div key={choice.key} className="onboarding-choice">
              {choice.icon}
              <strong>{t(`onboarding.cli.choices.${choice.key}.title`)}</strong>
              <span>{t(`onboarding.cli.choices.${choice.key}.description`)}</span>
            </div>
          ))}
        </div>
        {!checking && claudeMissing ? (
          <div className="onboarding-warning" data-testid="claude-code-missing">
            <AlertTriangle size={16} aria-hidden />
            <div>
              <strong>Claude Code not detected</strong>
              <span>Install Claude Code or continue without it.</span>
            </div>
          </div>
        ) : null}
        {installed.map((entry) => {
          const version = statuses[entry.id]?.version;
          return (
            <div key={entry.id} className="onboarding-agent-row" data-testid={`onboarding-agent-${entry.id}`}>
              <img src={entry.icon} alt="" width={20} height={20} />
              <span className="onboarding-agent-row__label">{entry.label}</span>
              <span className="onboarding-agent-row__ready">{t('onboarding.cli.agentReady', { name: version ? `${entry.label} ${version}` : entry.label })}</span>
              <span className="onboarding-tag">{t('onboarding.cli.installed')}</span>
            </div>
          );
        })}
        <div className="onboarding-footer">
          {prompt ? <span /> : (
            <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="onboarding-cli-skip" onClick={onSkip}>
              {t('onboarding.cli.skip')}
            </button>
          )}
          <button
            type="button"
            className="onboarding-button onboarding-button--primary"
            data-testid="onboarding-cli-continue"
            disabled={checking}
            onClick={() => (prompt || installed.length > 0 ? onAccept() : onSkip())}
          >
            {mainLabel}
          </button>
        </div>
      </div>
    </CenteredScreen>
  );
}
