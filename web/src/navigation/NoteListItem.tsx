// One row of the note list: status dot, icon, title, snippet, property chips and dates; or,
// in the changes view, the change marker and line counts.
import { memo, type MouseEvent, type ReactElement } from 'react';
import { Link as LinkIcon } from 'lucide-react';
import type { VaultEntry } from '../editor/normalize';
import type { NoteStatus } from '../vault/types';
import { useNoteStatus } from '../vault/vaultData';
import { statusAccentOrFallback, typeAccentColor, typeAccentLightColor } from '../properties/colors';
import { NoteIcon, catalogueTypeIcon, typeIcon } from '../inspector/noteIcons';
import type { Translator } from '../i18n/translate';
import { previewKindOf, type ChangeInfo, type PreviewKind } from './listModel';
import { relativeTimeLabel, type Chip } from './rowContent';
import { FileIcon, FileTextIcon, FileImageIcon, FilePdfIcon, FileAudioIcon, FileVideoIcon, type Icon } from '@phosphor-icons/react';

const STATUS_DOTS: Readonly<Record<NoteStatus, { color: string; title: string; pulse?: boolean } | null>> = {
  pendingSave: { color: 'var(--accent-green)', title: 'noteList.status.pendingSave', pulse: true },
  new: { color: 'var(--accent-green)', title: 'noteList.status.new' },
  unsaved: { color: 'var(--accent-green)', title: 'noteList.status.unsaved' },
  modified: { color: 'var(--accent-orange)', title: 'noteList.status.modified' },
  clean: null,
};

const CHANGE_MARKS: Readonly<Record<string, { mark: string; color: string; title: string }>> = {
  modified: { mark: '·', color: 'var(--accent-orange)', title: 'noteList.change.modified' },
  added: { mark: '+', color: 'var(--accent-green)', title: 'noteList.change.added' },
  untracked: { mark: '+', color: 'var(--accent-green)', title: 'noteList.change.added' },
  deleted: { mark: '−', color: 'var(--accent-red)', title: 'noteList.change.deleted' },
  renamed: { mark: 'R', color: 'var(--accent-orange)', title: 'noteList.change.renamed' },
};
const PREVIEW_ICONS = { image: FileImageIcon, pdf: FilePdfIcon, audio: FileAudioIcon, video: FileVideoIcon } as const;

export interface NoteListItemProps {
  entry: VaultEntry;
  chips: readonly Chip[];
  typeColor: string | null;
  typeIconName: string | null;
  isOpen: boolean;
  isHighlighted: boolean;
  isSelected: boolean;
  change?: ChangeInfo;
  t: Translator;
  locale: string;
  onRowClick(entry: VaultEntry, event: MouseEvent): void;
  onChipOpen?(target: VaultEntry, event: MouseEvent): void;
  onUrlOpen?(url: string): void;
  onHover?(entry: VaultEntry): void;
  onContextMenu?(entry: VaultEntry, event: MouseEvent): void;
}

function ChangeStats({ change, t }: { change: ChangeInfo; t: Translator }) {
  const added = change.addedLines ?? 0;
  const deleted = change.deletedLines ?? 0;
  const showAdded = added > 0 || (added === 0 && change.addedLines !== null && (change.status === 'added' || change.status === 'untracked') && !change.binary);
  const showDeleted = deleted > 0 || (deleted === 0 && change.deletedLines !== null && change.status === 'deleted' && !change.binary);
  if (!showAdded && !showDeleted) {
    return <span className="note-row__stats">{change.binary ? t('noteList.change.binaryDiff') : t('noteList.change.diffUnavailable')}</span>;
  }
  return (
    <span className="note-row__stats">
      {showAdded ? <span style={{ color: 'var(--accent-green)' }}>+{added}</span> : null}
      {showDeleted ? <span style={{ color: 'var(--accent-red)' }}>−{deleted}</span> : null}
    </span>
  );
}

function ChipView({ chip, onChipOpen, onUrlOpen }: { chip: Chip; onChipOpen?: NoteListItemProps['onChipOpen']; onUrlOpen?: NoteListItemProps['onUrlOpen'] }) {
  const stop = (event: MouseEvent) => {
    event.stopPropagation();
    if (!(event.metaKey || event.ctrlKey)) return;
    if (chip.kind === 'note' && chip.target && onChipOpen) onChipOpen(chip.target, event);
    if (chip.kind === 'url' && onUrlOpen) onUrlOpen(chip.url);
  };
  if (chip.kind === 'status') {
    const accent = statusAccentOrFallback(chip.value);
    return <span className="note-chip" style={{ background: accent.background, color: accent.text }} onClick={stop}>{chip.label}</span>;
  }
  if (chip.kind === 'note') {
    const target = chip.target;
    const color = typeAccentColor(target?.isA, null);
    return (
      <span className="note-chip" style={{ background: typeAccentLightColor(target?.isA, null), color }} onClick={stop} data-chip-kind="note">
        {target?.icon ? <NoteIcon icon={target.icon} size={11} color={color} /> : <TypeGlyph type={target?.isA ?? null} size={11} color={color} />}
        {chip.label}
      </span>
    );
  }
  if (chip.kind === 'url') {
    return <span className="note-chip" onClick={stop}><LinkIcon size={10} />{chip.label}</span>;
  }
  return <span className="note-chip" onClick={stop}>{chip.label}</span>;
}

export function TypeGlyph({ type, size, color }: { type: string | null; size: number; color: string }) {
  const Glyph = typeIcon(type);
  return <Glyph size={size} weight="fill" color={color} />;
}

// A row's icon is one of a few glyphs in one of a few colours, and a search or a scroll
// draws rows again in place for other notes: each glyph, size and colour is one element
// kept here, so a row whose icon stays the same does not draw it again.
const glyphElements = new WeakMap<Icon, Map<string, ReactElement>>();

function glyphElement(Glyph: Icon, size: number, color: string): ReactElement {
  let bySize = glyphElements.get(Glyph);
  if (!bySize) glyphElements.set(Glyph, (bySize = new Map()));
  const key = `${size} ${color}`;
  let element = bySize.get(key);
  if (!element) bySize.set(key, (element = <Glyph size={size} weight="fill" color={color} />));
  return element;
}

function fileGlyph(entry: VaultEntry, kind: PreviewKind | null) {
  if (kind) return PREVIEW_ICONS[kind];
  return entry.fileKind === 'text' ? FileTextIcon : FileIcon;
}

export const NoteListItem = memo(function NoteListItem(props: NoteListItemProps) {
  const { entry, chips, typeColor, typeIconName, isOpen, isHighlighted, isSelected, change, t, locale } = props;
  // Read by the row itself: a note turning unsaved or saved draws its row, not the list.
  const status = useNoteStatus(entry.path);
  const isFile = entry.fileKind === 'binary' || entry.fileKind === 'text';
  const preview = previewKindOf(entry);
  const unopenable = entry.fileKind === 'binary' && preview === null;
  const accent = typeAccentColor(entry.isA, typeColor);
  const iconColor = isFile ? (preview || entry.fileKind === 'text' ? 'var(--accent-blue)' : 'var(--muted-foreground)') : accent;
  const dot = STATUS_DOTS[status];
  const classes = ['note-row'];
  if (isOpen) classes.push('is-open');
  if (isSelected) classes.push('is-selected');
  if (isHighlighted) classes.push('is-highlighted');
  if (unopenable) classes.push('is-unopenable');
  const title = unopenable ? t('noteList.preview.unsupported') : preview ? t(`noteList.preview.${preview}`) : undefined;
  const Glyph = isFile ? fileGlyph(entry, preview) : null;
  const style = isOpen ? { borderLeftColor: accent, background: typeAccentLightColor(entry.isA, typeColor) } : undefined;

  if (change) {
    const mark = CHANGE_MARKS[change.status] ?? CHANGE_MARKS.modified;
    return (
      <div
        role="option"
        aria-selected={isOpen}
        data-note-path={entry.path}
        className={classes.join(' ')}
        style={style}
        onClick={(event) => props.onRowClick(entry, event)}
        onContextMenu={props.onContextMenu ? (event) => props.onContextMenu!(entry, event) : undefined}
      >
        <span className="note-row__change" style={{ color: mark.color }} title={t(mark.title)}>{mark.mark}</span>
        <div className={change.status === 'deleted' ? 'note-row__title is-deleted' : 'note-row__title'}>{entry.title}</div>
        <div className="note-row__filename">{entry.filename}</div>
        <ChangeStats change={change} t={t} />
      </div>
    );
  }

  return (
    <div
      role="option"
      aria-selected={isOpen}
      aria-disabled={unopenable || undefined}
      data-note-path={entry.path}
      data-note-status={status}
      className={classes.join(' ')}
      style={style}
      title={title}
      onClick={unopenable ? undefined : (event) => props.onRowClick(entry, event)}
      onMouseEnter={props.onHover ? () => props.onHover!(entry) : undefined}
      onContextMenu={props.onContextMenu ? (event) => props.onContextMenu!(entry, event) : undefined}
    >
      <span className="note-row__type">
        {glyphElement(Glyph ?? catalogueTypeIcon(entry.isA, typeIconName), 14, iconColor)}
      </span>
      <div className="note-row__title" style={isOpen ? { fontWeight: 600 } : undefined}>
        {dot ? <span className={dot.pulse ? 'note-row__dot is-pulsing' : 'note-row__dot'} style={{ background: dot.color }} title={t(dot.title)} data-testid="note-status-dot" /> : null}
        {entry.icon ? <NoteIcon icon={entry.icon} size={15} color={accent} /> : null}
        <span className="note-row__title-text">{entry.title}</span>
        {entry.archived ? <span className="note-row__badge">{t('noteList.badge.archived')}</span> : null}
      </div>
      {entry.snippet ? <div className="note-row__snippet">{entry.snippet}</div> : null}
      {chips.length > 0 ? (
        <div className="note-row__chips">
          {chips.map((chip, i) => <ChipView key={i} chip={chip} onChipOpen={props.onChipOpen} onUrlOpen={props.onUrlOpen} />)}
        </div>
      ) : null}
      <div className="note-row__dates">
        <span>{relativeTimeLabel(entry.modifiedAt ?? entry.createdAt, t, locale)}</span>
        {entry.createdAt !== null ? <span>{t('noteList.created', { time: relativeTimeLabel(entry.createdAt, t, locale) })}</span> : null}
      </div>
    </div>
  );
});
