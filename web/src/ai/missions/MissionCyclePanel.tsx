// The mission's exchange with the client and its work evidence: version, cycle status and
// pinned key, the events, the reader and the semantic report, the linked work folder and
// the progress note. Loaders that answer nothing leave the frontmatter summary.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Bot, CircleCheck, FolderOpen, LoaderCircle, Mail, MailOpen, RefreshCw, Send, ShieldAlert, ShieldCheck, TriangleAlert } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import { errorText } from '../../shell/backend';
import { captureEvent } from '../../shell/telemetry';
import { joinErrorMessage, pickFolder } from '../../shell/pickFolder';
import { agentEntry } from '../agentCatalog';
import { textField, type Frontmatter } from './missionFields';
import { formatEventTime, formatSupervisedDuration } from './format';
import {
  missionCommands,
  type AgentScope,
  type AiSessionsSummary,
  type MissionCycleEvent,
  type MissionCycleSummary,
  type MissionSemanticReport,
  type MissionSnapshots,
  type WorkFileActivity,
  type WorkSummary,
} from './missionCommands';
import { MissionReaderDialog } from './MissionReaderDialog';
import { on } from '../../shell/events';

export function frontmatterSummary(fm: Frontmatter): MissionCycleSummary | null {
  const missionId = textField(fm, 'mission_id');
  if (missionId === '') return null;
  const version = Number(fm.mission_version);
  return {
    missionId,
    version: Number.isFinite(version) && textField(fm, 'mission_version') !== '' ? version : 1,
    cycleStatus: textField(fm, 'mission_cycle_status') || 'pushed',
    partnerName: textField(fm, 'partner_name'),
    partnerEmail: textField(fm, 'client_email') || textField(fm, 'partner_email'),
    partnerKeyHash: textField(fm, 'partner_key_hash'),
    events: [],
  };
}

// Unsaved progress-note texts, per mission, for the page's life: switching notes keeps them.
const progressDrafts = new Map<string, string>();

const EVENT_LOOK: Record<string, { key: string; tone?: 'primary' | 'warning'; Icon: typeof Send }> = {
  opened: { key: 'mission.cycle.event.opened', Icon: MailOpen },
  updated: { key: 'mission.cycle.event.updated', tone: 'primary', Icon: RefreshCw },
  invite_composed: { key: 'mission.cycle.event.inviteComposed', Icon: Mail },
  metadata_rejected: { key: 'mission.cycle.event.metadataRejected', tone: 'warning', Icon: TriangleAlert },
  signature_rejected: { key: 'mission.cycle.event.signatureRejected', tone: 'warning', Icon: ShieldAlert },
  conflict: { key: 'mission.cycle.event.conflict', tone: 'warning', Icon: TriangleAlert },
};
const PUSHED_LOOK = { key: 'mission.cycle.event.pushed', Icon: Send } as const;

function fieldsText(fields: unknown): string {
  if (!fields || typeof fields !== 'object') return '';
  const values = Array.isArray(fields) ? fields : Object.values(fields as Record<string, unknown>);
  return values.filter((v) => v !== null && v !== undefined && String(v).trim() !== '').map(String).join(', ');
}

function EventRow({ event, t, locale }: { event: MissionCycleEvent; t: Translator; locale: string }) {
  const look = EVENT_LOOK[event.type] ?? PUSHED_LOOK;
  const tone = 'tone' in look ? look.tone : undefined;
  const fields = fieldsText(event.fields);
  return (
    <li className={`mission-event${tone ? ` is-${tone}` : ''}`} data-testid={`mission-cycle-event-${event.type}`}>
      <look.Icon size={13} className="mission-event__icon" />
      <div className="mission-event__body">
        <div className="mission-event__title">{t(look.key)}</div>
        <div className="mission-event__meta">{[event.createdAt ? formatEventTime(event.createdAt, locale) : '', event.summary].filter(Boolean).join(' · ')}</div>
        {fields ? <div className="mission-event__fields">{fields}</div> : null}
      </div>
    </li>
  );
}

interface Props {
  frontmatter: Frontmatter;
  vaultPath: string | null;
  agentScope(): Promise<AgentScope>;
  t: Translator;
  locale: string;
}

export function MissionCyclePanel({ frontmatter, vaultPath, agentScope, t, locale }: Props) {
  const initial = frontmatterSummary(frontmatter);
  const missionId = initial?.missionId ?? '';
  const [summary, setSummary] = useState<MissionCycleSummary | null>(initial);
  const [report, setReport] = useState<MissionSemanticReport | null>(null);
  const [reportError, setReportError] = useState<string | null>(null);
  const [reportBusy, setReportBusy] = useState(false);
  const [reader, setReader] = useState<{ open: boolean; loading: boolean; snapshots: MissionSnapshots | null; error: string | null }>({ open: false, loading: false, snapshots: null, error: null });
  const [linkedPath, setLinkedPath] = useState<string | null>(null);
  const [work, setWork] = useState<WorkSummary | null>(null);
  const [sessions, setSessions] = useState<AiSessionsSummary | null>(null);
  const [activity, setActivity] = useState<WorkFileActivity | null>(null);
  const [draft, setDraft] = useState('');
  const [draftKind, setDraftKind] = useState<string | null>(null);
  const [draftError, setDraftError] = useState<string | null>(null);
  const [saved, setSaved] = useState(false);
  const [busy, setBusy] = useState<'prepare' | 'save' | 'link' | null>(null);
  const [linkError, setLinkError] = useState<string | null>(null);
  const generation = useRef(0);
  const initialRef = useRef(initial);
  initialRef.current = initial;

  const scope = vaultPath && missionId ? { vaultPath, missionId } : null;
  const scopeKey = scope ? `${scope.vaultPath}\n${scope.missionId}` : '';

  const loadEvidence = useCallback(async (s: { vaultPath: string; missionId: string }, gen: number) => {
    const keep = <T,>(setter: (value: T) => void) => (value: T) => {
      if (generation.current === gen) setter(value);
    };
    const logged = (label: string) => (error: unknown) => console.debug(`[MissionCyclePanel] could not load ${label}`, errorText(error));
    await Promise.all([
      missionCommands.workSummary(s).then(keep(setWork), logged('work summary')),
      missionCommands.aiSessions(s).then(keep(setSessions), logged('AI sessions')),
      missionCommands.fileActivity(s).then(keep(setActivity), logged('file activity')),
    ]);
  }, []);

  useEffect(() => {
    const gen = ++generation.current;
    setSummary(initialRef.current);
    setReport(null);
    setReportError(null);
    setReader({ open: false, loading: false, snapshots: null, error: null });
    setLinkedPath(null);
    setWork(null);
    setSessions(null);
    setActivity(null);
    setDraftKind(null);
    setDraftError(null);
    setSaved(false);
    setLinkError(null);
    setDraft(progressDrafts.get(scopeKey) ?? '');
    if (!scope) return;
    const current = () => generation.current === gen;
    missionCommands.cycleSummary(scope).then(
      (answer) => current() && answer && setSummary(answer),
      (error) => console.debug('[MissionCyclePanel] could not load mission cycle', errorText(error)),
    );
    missionCommands.workLinkGet(scope).then(
      (link) => current() && setLinkedPath(link?.workPath ?? null),
      (error) => console.debug('[MissionCyclePanel] could not load mission work link', errorText(error)),
    );
    missionCommands.workDraftGet(scope).then(
      (text) => current() && text !== null && !progressDrafts.has(scopeKey) && setDraft(text),
      (error) => console.debug('[MissionCyclePanel] could not load work draft', errorText(error)),
    );
    void loadEvidence(scope, gen);
    // One load per mission and vault.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey, loadEvidence]);

  useEffect(() => {
    if (!scope) return undefined;
    return on('velto:mission-cycle-refresh', (detail) => {
      if (detail?.missionId !== scope.missionId) return;
      const gen = generation.current;
      missionCommands.cycleSummary(scope).then(
        (answer) => generation.current === gen && answer && setSummary(answer),
        (error) => console.debug('[MissionCyclePanel] could not refresh mission cycle', errorText(error)),
      );
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scopeKey]);

  if (!summary) return null;
  const version = summary.version;
  const events = summary.events.length > 0 ? summary.events : [{
    id: 'local', type: 'pushed', missionId, version, messageId: '', fromAddress: '', createdAt: '', summary: t('mission.cycle.event.pushedSummary'), fields: null,
  }];
  const hasUpdate = summary.events.some((e) => e.type === 'updated');
  const partner = summary.partnerName || summary.partnerEmail || t('mission.cycle.partnerUnknown');
  const statusKey = `mission.cycle.status.${summary.cycleStatus}`;
  const statusLabel = t(statusKey) === statusKey ? summary.cycleStatus : t(statusKey);

  const editDraft = (text: string) => {
    setDraft(text);
    setSaved(false);
    if (scopeKey) progressDrafts.set(scopeKey, text);
  };

  const prepare = async () => {
    if (!scope || busy) return;
    setBusy('prepare');
    setDraftError(null);
    try {
      const answer = await missionCommands.workDraftPrepare(scope, await agentScope());
      if (answer) {
        editDraft(answer.markdown ?? '');
        setDraftKind(answer.kind);
        setDraftError(answer.agentError || null);
        captureEvent('mission_progress_point_prepared', {
          agent_draft: answer.kind === 'agent' ? 1 : 0,
          ai_supervised_seconds: sessions?.supervisedSeconds ?? 0,
          ai_sessions_count: sessions?.sessionsCount ?? 0,
          file_activity_detected: activity?.detected ? 1 : 0,
        });
      }
    } catch (error) {
      setDraftError(errorText(error));
    } finally {
      setBusy(null);
    }
  };

  const save = async () => {
    if (!scope || busy || draft.trim() === '') return;
    setBusy('save');
    setDraftError(null);
    try {
      await missionCommands.workDraftSave(scope, draft);
      progressDrafts.delete(scopeKey);
      setSaved(true);
      captureEvent('mission_progress_point_saved', {
        agent_draft: draftKind === 'agent' ? 1 : 0,
        ai_supervised_seconds: sessions?.supervisedSeconds ?? 0,
        ai_sessions_count: sessions?.sessionsCount ?? 0,
      });
    } catch (error) {
      setDraftError(errorText(error));
    } finally {
      setBusy(null);
    }
  };

  const link = async () => {
    if (!scope || busy) return;
    setBusy('link');
    setLinkError(null);
    try {
      const folder = await pickFolder();
      if (!folder) return;
      const answer = await missionCommands.workLinkCreate(scope, folder);
      if (answer) {
        setLinkedPath(answer.workPath);
        captureEvent('mission_work_folder_linked', { is_git_repo: answer.isGitRepo ? 1 : 0 });
        await loadEvidence(scope, generation.current);
      }
    } catch (error) {
      setLinkError(joinErrorMessage(t('mission.progress.linkFolder'), error));
    } finally {
      setBusy(null);
    }
  };

  const generateReport = async () => {
    if (!scope || reportBusy) return;
    setReportBusy(true);
    setReportError(null);
    const gen = generation.current;
    try {
      const answer = await missionCommands.semanticReport(scope, version, await agentScope());
      if (generation.current === gen && answer) setReport(answer);
    } catch (error) {
      if (generation.current === gen) setReportError(errorText(error));
    } finally {
      setReportBusy(false);
    }
  };

  const openReader = async () => {
    if (!scope) return;
    setReader({ open: true, loading: true, snapshots: null, error: null });
    const gen = generation.current;
    try {
      const snapshots = await missionCommands.snapshots(scope, version);
      if (generation.current === gen) setReader((r) => ({ ...r, loading: false, snapshots }));
    } catch (error) {
      if (generation.current === gen) setReader((r) => ({ ...r, loading: false, error: errorText(error) }));
    }
  };

  const gitEvidence = work?.isGitRepo === true;
  return (
    <section className="mission-card mission-cycle" data-testid="mission-cycle-panel">
      <div className="mission-section__heading">{t('mission.cycle.heading')}</div>
      <div className="mission-cycle__version">
        <span className="mission-cycle__number" data-testid="mission-cycle-version">{t('mission.cycle.version', { version })}</span>
        <span className="mission-chip" data-testid="mission-cycle-status">{statusLabel}</span>
      </div>
      <div className="mission-partner" data-testid="mission-partner-identity">
        <div className="mission-partner__name">{partner}</div>
        {summary.partnerKeyHash ? (
          <div className="mission-partner__key is-pinned" title={t('mission.cycle.partnerKeyPinnedDescription')}>
            <ShieldCheck size={12} /> {t('mission.cycle.partnerKeyPinned')} <code>#{summary.partnerKeyHash}</code>
          </div>
        ) : (
          <div className="mission-partner__key is-pending" title={t('mission.cycle.partnerKeyPendingDescription')}>
            <TriangleAlert size={12} /> {t('mission.cycle.partnerKeyPending')}
          </div>
        )}
      </div>
      {hasUpdate ? (
        <div className="mission-panel__actions">
          <button type="button" className="mission-button" data-testid="mission-cycle-open-reader" onClick={() => void openReader()}>
            {reader.loading ? <LoaderCircle size={13} className="mission-spin" /> : null}{t('mission.cycle.reader.open')}
          </button>
          <button type="button" className="mission-button" data-testid="mission-cycle-generate-report" disabled={reportBusy} onClick={() => void generateReport()}>
            {reportBusy ? <LoaderCircle size={13} className="mission-spin" /> : null}{t(report ? 'mission.cycle.report.refresh' : 'mission.cycle.report.generate')}
          </button>
        </div>
      ) : null}
      <div className="mission-progress" data-testid="mission-progress-note">
        <div className="mission-section__subheading">{t('mission.progress.heading')}</div>
        {linkedPath ? (
          <>
            <div className="mission-progress__path" title={linkedPath}><FolderOpen size={12} /> {linkedPath}</div>
            <button type="button" className="mission-button" data-testid="mission-progress-prepare" disabled={busy !== null} onClick={() => void prepare()}>
              {busy === 'prepare' ? <LoaderCircle size={13} className="mission-spin" /> : null}{t('mission.progress.prepare')}
            </button>
            <textarea className="dialog__input mission-progress__draft" data-testid="mission-progress-draft" spellCheck={false}
              placeholder={t('mission.progress.draftPlaceholder')} value={draft} onChange={(e) => editDraft(e.target.value)} />
            <div className="mission-panel__actions">
              <button type="button" className="mission-button is-primary" data-testid="mission-progress-save" disabled={busy === 'save' || draft.trim() === ''} onClick={() => void save()}>
                {t('mission.progress.save')}
              </button>
              {saved ? <span className="mission-progress__saved" data-testid="mission-progress-saved"><CircleCheck size={12} /> {t('mission.progress.saved')}</span> : null}
            </div>
            {draftError ? <div className="dialog__error" data-testid="mission-progress-error">{draftError}</div> : null}
          </>
        ) : null}
        {gitEvidence && work ? (
          <div className="mission-evidence" data-testid="mission-progress-evidence">
            <div className="mission-row__label">{t('mission.progress.evidence')}</div>
            <div>{t('mission.progress.stats', { commits: work.commitsCount, files: work.filesChanged, added: work.linesAdded, removed: work.linesRemoved })}</div>
            <ul className="mission-evidence__list">
              {work.commits.slice(0, 5).map((c) => <li key={c.sha} title={c.message}><code>{c.shortSha}</code> {c.message}</li>)}
            </ul>
          </div>
        ) : work ? (
          <div className="mission-evidence" data-testid="mission-progress-file-activity">
            <div>{t('mission.progress.noGit')}</div>
            {activity?.detected ? (
              <>
                <div>{t('mission.progress.fileActivity', { days: activity.activeDaysCount, files: activity.activeFilesCount })}</div>
                {activity.scanLimited ? <div className="mission-notice is-warning">{t('mission.progress.fileActivityLimited')}</div> : null}
                <ul className="mission-evidence__list">{activity.recentFiles.slice(0, 5).map((f) => <li key={f.path}>{f.path}</li>)}</ul>
              </>
            ) : null}
          </div>
        ) : null}
        {sessions?.detected ? (
          <div className="mission-evidence" data-testid="mission-progress-ai">
            <div><Bot size={12} /> {t('mission.progress.aiSupervised', { duration: formatSupervisedDuration(sessions.supervisedSeconds) })}</div>
            <ul className="mission-evidence__list">{sessions.fileMentions.slice(0, 5).map((f) => <li key={f}>{f}</li>)}</ul>
          </div>
        ) : null}
        <button type="button" className="mission-button" data-testid="mission-progress-link-folder" disabled={busy !== null} onClick={() => void link()}>
          <FolderOpen size={13} /> {t(linkedPath ? 'mission.progress.relinkFolder' : 'mission.progress.linkFolder')}
        </button>
        {linkError ? <div className="dialog__error" data-testid="mission-progress-link-error">{linkError}</div> : null}
      </div>
      {report ? (
        <div className="mission-report" data-testid="mission-semantic-report">
          <div className="mission-section__subheading">
            {t('mission.cycle.report.heading')}
            {report.analysisKind === 'agent' && report.agentId ? <span className="mission-chip">{agentEntry(report.agentId).shortLabel}</span> : null}
          </div>
          {report.analysisKind === 'fallback' && report.agentError ? (
            <div className="mission-notice is-warning">{`${t('mission.cycle.report.agentFallback')}: ${report.agentError}`}</div>
          ) : null}
          <pre className="mission-report__text">{report.markdown}</pre>
        </div>
      ) : null}
      {reportError ? <div className="dialog__error" data-testid="mission-report-error">{`${t('mission.cycle.report.error')}: ${reportError}`}</div> : null}
      <ul className="mission-events">
        {events.map((event) => <EventRow key={event.id} event={event} t={t} locale={locale} />)}
      </ul>
      <MissionReaderDialog open={reader.open} version={version} snapshots={reader.snapshots} loading={reader.loading} error={reader.error}
        onClose={() => setReader((r) => ({ ...r, open: false }))} t={t} />
    </section>
  );
}
