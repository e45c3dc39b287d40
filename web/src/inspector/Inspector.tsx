// The inspector panel: its header and, for the active note, the sections in their order:
// the mission slots, properties and relationships, backlinks, file information, history.
import { useMemo, type ReactNode } from 'react';
import { CircleAlert, History, Info, Pencil, SlidersHorizontal, Sparkles, X } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import { noteWordCount } from '../editor/markdown';
import { findCollidingProperties, frontmatterState, hasCollidingProperties, parseFrontmatterLight } from '../properties';
import { onPanelHeaderMouseDown } from '../shell/panelDrag';
import type { FrontmatterValue } from '../vault/frontmatterFields';
import { backlinksFor, referencedByFor } from './backlinkIndex';
import { commitAge, formatFileSize, formatInfoDate } from './noteInfo';
import { vaultChoices } from './propertiesModel';
import { PropertiesPanel } from './PropertiesPanel';
import { BacklinksSection, DerivedRelationshipsSection, InstancesSection, RelationshipsPanel } from './RelationshipsPanel';
import './inspector.css';

export interface InspectorCommit {
  hash: string;
  shortHash: string;
  message: string;
  date: number;
}

/** What the mission sections are given when the host fills their slots. */
export interface MissionSlotContext {
  entry: VaultEntry;
  content: string;
  frontmatter: Readonly<Record<string, unknown>>;
  onUpdateFrontmatter?(key: string, value: FrontmatterValue): void;
}

export interface InspectorProps {
  entry: VaultEntry | null;
  content: string | null;
  entries: readonly VaultEntry[];
  gitHistory: readonly InspectorCommit[];
  vaultPath: string | null;
  locale: string;
  t: Translator;
  onNavigate(target: string): void;
  /** Opens the listed note itself (two notes of one title each open their own). */
  onOpenEntry(entry: VaultEntry): void;
  onViewCommitDiff?(hash: string): void;
  onUpdateFrontmatter?(path: string, key: string, value: FrontmatterValue): void;
  onDeleteProperty?(path: string, key: string): void;
  onAddProperty?(path: string, key: string, value: FrontmatterValue): void;
  onCreateMissingType?(path: string, currentType: string | null, name: string): Promise<boolean>;
  onCreateAndOpenNote?(title: string): Promise<boolean>;
  onInitializeProperties?(path: string): void;
  onToggleRawEditor?(): void;
  onToggle(): void;
  /** Mission notes: the stepper, mission panel, proof card and cycle panel, drawn above the properties. */
  renderMissionSections?(context: MissionSlotContext): ReactNode;
  /** Markdown notes: the send-brief action ("Invite", "Request feedback", or a mission's "Send brief"). */
  renderSendBrief?(context: MissionSlotContext): ReactNode;
}

function InspectorHeader({ colliding, onToggle, onOpenRawEditor, t }: { colliding: boolean; onToggle(): void; onOpenRawEditor?(): void; t: Translator }) {
  return (
    <div className="inspector-header" data-testid="inspector-header" onMouseDown={onPanelHeaderMouseDown}>
      <SlidersHorizontal size={16} className="inspector-muted" />
      <span className="inspector-header__title">{t('inspector.title.properties')}</span>
      {colliding && onOpenRawEditor ? (
        <button type="button" className="inspector-warning-button" title={t('inspector.title.collidingProperties')} aria-label={t('inspector.title.collidingPropertiesAria')}
          data-testid="colliding-properties" onMouseDown={(event) => event.stopPropagation()} onClick={onOpenRawEditor}>
          <CircleAlert size={14} fill="currentColor" stroke="var(--feedback-warning-bg)" />
        </button>
      ) : null}
      <span className="inspector-header__spacer" />
      <button type="button" className="inspector-icon-button" title={t('inspector.title.closePropertiesShortcut')} aria-label={t('inspector.title.closePropertiesShortcut')}
        data-testid="inspector-close" onClick={onToggle}><X size={16} /></button>
    </div>
  );
}

function EmptyBox({ tone, icon, text, action, onAction, testId }: { tone: 'invalid' | 'plain'; icon: ReactNode; text: string; action: ReactNode; onAction(): void; testId: string }) {
  return (
    <div className={`inspector-empty-box is-${tone}`} data-testid={testId}>
      {icon}
      <span className="inspector-muted">{text}</span>
      <button type="button" className="inspector-button" onClick={onAction} data-testid={`${testId}-action`}>{action}</button>
    </div>
  );
}

export function NoteInfoSection({ entry, content, locale, t }: { entry: VaultEntry; content: string | null; locale: string; t: Translator }) {
  const rows: Array<[string, string, string]> = [
    ['modified', t('inspector.info.modified'), formatInfoDate(entry.modifiedAt, locale)],
    ['created', t('inspector.info.created'), formatInfoDate(entry.createdAt, locale)],
    ['words', t('inspector.info.words'), String(noteWordCount(content ?? ''))],
    ['size', t('inspector.info.size'), formatFileSize(entry.fileSize)],
  ];
  return (
    <div className="inspector-section" data-testid="note-info">
      <div className="inspector-overline"><Info size={12} />{t('inspector.info.title')}</div>
      {rows.map(([id, label, value]) => (
        <div key={id} className="inspector-info-row" data-testid={`note-info-${id}`}>
          <span className="inspector-info-row__label">{label}</span>
          <span className="inspector-info-row__value">{value}</span>
        </div>
      ))}
    </div>
  );
}

export function HistorySection({ commits, onViewCommitDiff, t, now = Date.now() }: { commits: readonly InspectorCommit[]; onViewCommitDiff?(hash: string): void; t: Translator; now?: number }) {
  if (commits.length === 0) return null;
  return (
    <div className="inspector-section" data-testid="history-section">
      <div className="inspector-overline"><History size={12} />{t('inspector.history.title')}</div>
      <div className="inspector-history">
        {commits.map((commit) => {
          const age = commitAge(commit.date, now);
          return (
            <div key={commit.hash} className="inspector-history__commit">
              <button type="button" className="inspector-history__link" title={t('inspector.history.viewDiff', { hash: commit.shortHash })} data-testid="history-commit"
                onClick={() => onViewCommitDiff?.(commit.hash)}>
                <span className="inspector-history__hash">{commit.shortHash}</span> · {commit.message}
              </button>
              <div className="inspector-history__age">{t(age.key, { count: age.count })}</div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

const Separator = () => <div className="inspector-separator" />;

function InspectorBody(props: InspectorProps) {
  const { entry, content, entries, t, locale } = props;
  const text = content ?? '';
  const frontmatter = useMemo(() => parseFrontmatterLight(text), [text]);
  const referencedBy = useMemo(() => referencedByFor(entry, entries), [entry, entries]);
  const backlinks = useMemo(() => backlinksFor(entry, entries, referencedBy), [entry, entries, referencedBy]);
  if (!entry) return <p className="inspector-muted inspector-empty" data-testid="inspector-no-note">{t('inspector.empty.noNoteSelected')}</p>;

  const path = entry.path;
  const markdown = entry.fileKind === undefined || entry.fileKind === 'markdown';
  const isMission = entry.isA === 'Mission';
  const state = frontmatterState(text);
  const typeNotes = vaultChoices(entries).typeNotes;
  // Bound to this note's path when drawn: a commit that lands after another note opened
  // still goes to the note it was typed in.
  const update = props.onUpdateFrontmatter ? (key: string, value: FrontmatterValue) => props.onUpdateFrontmatter!(path, key, value) : undefined;
  const remove = props.onDeleteProperty ? (key: string) => props.onDeleteProperty!(path, key) : undefined;
  const add = props.onAddProperty ? (key: string, value: FrontmatterValue) => props.onAddProperty!(path, key, value) : undefined;
  const createType = props.onCreateMissingType ? (name: string) => props.onCreateMissingType!(path, entry.isA, name) : undefined;
  const slot: MissionSlotContext = { entry, content: text, frontmatter, onUpdateFrontmatter: update };
  const missionSections = isMission ? props.renderMissionSections?.(slot) : null;
  const sendBrief = markdown ? props.renderSendBrief?.(slot) : null;

  return (
    <>
      {missionSections ? <div className="inspector-slot" data-slot="mission-sections">{missionSections}<Separator /></div> : null}
      {sendBrief ? <div className="inspector-slot" data-slot="send-brief">{sendBrief}<Separator /></div> : null}
      {markdown && state === 'valid' ? (
        <>
          <PropertiesPanel entry={entry} frontmatter={frontmatter} entries={entries} onUpdateProperty={update} onDeleteProperty={remove} onAddProperty={add}
            onNavigate={props.onNavigate} onCreateMissingType={createType} locale={locale} t={t} />
          <Separator />
          <RelationshipsPanel frontmatter={frontmatter} entries={entries} typeNotes={typeNotes} vaultPath={props.vaultPath} onNavigate={props.onNavigate}
            onAddProperty={add} onUpdateProperty={update} onDeleteProperty={remove} onCreateAndOpenNote={props.onCreateAndOpenNote} t={t} />
          <InstancesSection entry={entry} entries={entries} typeNotes={typeNotes} onOpenEntry={props.onOpenEntry} t={t} />
          <DerivedRelationshipsSection items={referencedBy} typeNotes={typeNotes} onOpenEntry={props.onOpenEntry} t={t} />
        </>
      ) : null}
      {markdown && state === 'invalid' && props.onToggleRawEditor ? (
        <EmptyBox tone="invalid" icon={<CircleAlert size={24} className="inspector-destructive" />} text={t('inspector.empty.invalidProperties')} testId="invalid-properties"
          action={<><Pencil size={14} />{t('inspector.empty.fixInEditor')}</>} onAction={props.onToggleRawEditor} />
      ) : null}
      {markdown && (state === 'none' || state === 'empty') && props.onInitializeProperties ? (
        <EmptyBox tone="plain" icon={<Sparkles size={24} className="inspector-muted" />} text={t('inspector.empty.noProperties')} testId="no-properties"
          action={t('inspector.empty.initializeProperties')} onAction={() => props.onInitializeProperties?.(path)} />
      ) : null}
      {backlinks.length > 0 ? <><Separator /><BacklinksSection backlinks={backlinks} onOpenEntry={props.onOpenEntry} t={t} /></> : null}
      <Separator />
      <NoteInfoSection entry={entry} content={content} locale={locale} t={t} />
      {props.gitHistory.length > 0 ? <><Separator /><HistorySection commits={props.gitHistory} onViewCommitDiff={props.onViewCommitDiff} t={t} /></> : null}
    </>
  );
}

export function Inspector(props: InspectorProps) {
  const colliding = useMemo(() => (props.content ? hasCollidingProperties(findCollidingProperties(props.content)) : false), [props.content]);
  return (
    <aside className="inspector" data-testid="inspector">
      <InspectorHeader colliding={colliding} onToggle={props.onToggle} onOpenRawEditor={props.onToggleRawEditor} t={props.t} />
      <div className="inspector__body">
        {/* Keyed by the note: its editing state never carries over to the next note. */}
        <InspectorBody key={props.entry?.path ?? ''} {...props} />
      </div>
    </aside>
  );
}
