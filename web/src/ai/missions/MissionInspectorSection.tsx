// What the inspector shows above a note's properties for the mission features: for a
// mission, its stepper, panel, proof card and cycle panel, and the e-mail invitation; for
// any other Markdown note, the send-brief action.
import { useCallback, useMemo } from 'react';
import type { Translator } from '../../i18n/translate';
import type { VaultEntry } from '../../editor/normalize';
import type { FrontmatterValue } from '../../shell/commands';
import type { Settings } from '../../shell/appSettings';
import { invokeCommand, isNativeHost } from '../../shell/backend';
import { agentStatusesFromBackend, buildAiTargets, defaultAgentOfTarget, isAgentInstalled, resolveDefaultTarget } from '../agentCatalog';
import { missionFields, readMissionFrontmatter, validExpertName } from './missionFields';
import { MissionStepper } from './MissionStepper';
import { MissionPanel } from './MissionPanel';
import { MissionProofCard } from './MissionProofCard';
import { MissionCyclePanel } from './MissionCyclePanel';
import { EmailInviteAction, SendBriefAction } from './RelayDialogs';
import type { AgentScope } from './missionCommands';
import './missions.css';

export interface MissionInspectorProps {
  entry: VaultEntry;
  noteText: string;
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  settings: Settings | null;
  saveSettings(patch: Settings): Promise<void>;
  /** Writes the editor's pending text of this note to disk. */
  flushNote(path: string): Promise<void>;
  updateFrontmatter(path: string, key: string, value: FrontmatterValue): Promise<unknown>;
  toast(text: string): void;
  t: Translator;
  locale: string;
}

export const isMissionNote = (entry: Pick<VaultEntry, 'isA'>) => entry.isA === 'Mission';

export function MissionInspectorSection(props: MissionInspectorProps) {
  const { entry, noteText, entries, vaultPath, settings, saveSettings, flushNote, updateFrontmatter, toast, t, locale } = props;
  const frontmatter = useMemo(() => readMissionFrontmatter(noteText), [noteText]);
  const fields = useMemo(() => missionFields(frontmatter, entry.title), [frontmatter, entry.title]);
  const properties = useMemo(() => ({ ...entry.properties, ...frontmatter }), [entry.properties, frontmatter]);
  const expertName = typeof settings?.expert_display_name === 'string' ? settings.expert_display_name : '';
  const markdown = entry.fileKind === undefined || entry.fileKind === 'markdown';

  const settingsRef = settings;
  const agentScope = useCallback(async (): Promise<AgentScope> => {
    const target = resolveDefaultTarget(settingsRef, buildAiTargets(settingsRef?.ai_model_providers));
    const agent = defaultAgentOfTarget(target);
    let useAgent = true;
    if (isNativeHost()) {
      try {
        useAgent = isAgentInstalled(agentStatusesFromBackend(await invokeCommand('get_ai_agents_status')), agent);
      } catch {
        useAgent = false;
      }
    }
    return { agent, useAgent, locale };
  }, [settingsRef, locale]);

  const onStatus = useCallback((status: string) => {
    updateFrontmatter(entry.path, 'mission_status', status).catch((error) => console.warn('[missions] could not write mission_status:', error));
  }, [entry.path, updateFrontmatter]);
  const onExpertNameSaved = useCallback((name: string) => {
    if (!validExpertName(name)) return;
    saveSettings({ expert_display_name: name.trim() }).catch((error) => console.warn('[missions] could not save the expert name:', error));
  }, [saveSettings]);

  if (!isMissionNote(entry)) {
    return markdown ? (
      <div className="mission-inspector" data-testid="mission-inspector">
        <SendBriefAction entry={entry} properties={properties} noteText={noteText} entries={entries} vaultPath={vaultPath} locale={locale} toast={toast} t={t} />
      </div>
    ) : null;
  }
  return (
    <div className="mission-inspector" data-testid="mission-inspector">
      <MissionStepper status={fields.missionStatus} t={t} />
      <MissionPanel entry={entry} fields={fields} noteText={noteText} vaultPath={vaultPath} expertName={expertName}
        flushNote={() => flushNote(entry.path)} onMissionStatusChange={onStatus} onExpertNameSaved={onExpertNameSaved} t={t} />
      <MissionProofCard fields={fields} t={t} locale={locale} />
      <MissionCyclePanel frontmatter={frontmatter} vaultPath={vaultPath} agentScope={agentScope} t={t} locale={locale} />
      {markdown ? (
        <EmailInviteAction entry={entry} properties={properties} noteText={noteText} entries={entries} vaultPath={vaultPath}
          missionId={fields.missionId || (typeof properties.missionId === 'string' ? properties.missionId : '')} locale={locale} toast={toast} t={t} />
      ) : null}
    </div>
  );
}
