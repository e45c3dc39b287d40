// The main window's inspector: its inputs read from the window's state, its callbacks
// turned into the note operations, and the active note's history loaded while it shows.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { VaultEntry } from '../editor/normalize';
import type { Translator } from '../i18n/translate';
import type { NoteCreation } from '../navigation/noteCreation';
import { findTypeNote } from '../navigation/typeSections';
import { invokeCommand } from '../shell/backend';
import type { FrontmatterValue } from '../vault/frontmatterFields';
import type { NoteOperations } from '../vault/noteOperations';
import { Inspector, type InspectorCommit, type InspectorProps } from './Inspector';

export const HISTORY_DELAY_MS = 200;

function normalizeCommits(value: unknown): InspectorCommit[] {
  if (!Array.isArray(value)) return [];
  return value.filter((c): c is Record<string, unknown> => !!c && typeof c === 'object').map((c) => ({
    hash: String(c.hash ?? ''),
    shortHash: String(c.shortHash ?? c.short_hash ?? String(c.hash ?? '').slice(0, 7)),
    message: String(c.message ?? ''),
    date: typeof c.date === 'number' ? c.date : 0,
  }));
}

/**
 * The commits of the note while the inspector shows it: asked 200 ms after the path or the
 * visibility last changed; a list for another note, or one that arrives late, is dropped.
 */
export function useNoteHistory(vaultPath: string | null, path: string | null, shown: boolean): InspectorCommit[] {
  const [history, setHistory] = useState<{ path: string; commits: InspectorCommit[] } | null>(null);
  useEffect(() => {
    if (!shown || !path || !vaultPath) return undefined;
    let live = true;
    const timer = setTimeout(() => {
      invokeCommand('get_file_history', { vaultPath, path }).then(
        (list) => live && setHistory({ path, commits: normalizeCommits(list) }),
        (error) => {
          console.warn('Failed to load git history:', error);
          if (live) setHistory({ path, commits: [] });
        },
      );
    }, HISTORY_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [vaultPath, path, shown]);
  return history && path && history.path === path ? history.commits : [];
}

export interface InspectorHostProps {
  entry: VaultEntry | null;
  content: string | null;
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  shown: boolean;
  locale: string;
  t: Translator;
  ops: NoteOperations;
  creation: NoteCreation;
  toast(text: string): void;
  onNavigate(target: string): void;
  onOpenEntry(entry: VaultEntry): void;
  onToggleRawEditor(): void;
  onToggle(): void;
  onViewCommitDiff?(path: string, hash: string): void;
  renderMissionSections?: InspectorProps['renderMissionSections'];
  renderSendBrief?: InspectorProps['renderSendBrief'];
}

export function InspectorHost(props: InspectorHostProps): ReactNode {
  const { ops, creation } = props;
  const commits = useNoteHistory(props.vaultPath, props.entry?.path ?? null, props.shown);
  const ref = useRef(props);
  ref.current = props;
  const [callbacks] = useState(() => ({
    update: (path: string, key: string, value: FrontmatterValue) => void ops.handleUpdateFrontmatter(path, key, value),
    remove: (path: string, key: string) => void ops.handleDeleteProperty(path, key),
    add: (path: string, key: string, value: FrontmatterValue) => void ops.handleAddProperty(path, key, value),
    initialize: (path: string) => {
      ops.handleUpdateFrontmatter(path, 'type', 'Note', { silent: true }).catch((error) => console.warn('Failed to initialize note properties:', error));
    },
    createAndOpen: (title: string) => creation.createNoteForRelationship(title),
    async createMissingType(path: string, currentType: string | null, rawName: string): Promise<boolean> {
      const name = rawName.trim();
      if (name === '') return false;
      const existing = findTypeNote(ref.current.entries, name);
      let title: string;
      let created = false;
      if (existing) {
        title = existing.title;
      } else {
        try {
          title = (await creation.createTypeSilently(name)).title;
          created = true;
        } catch {
          // The blocked rule has shown its message; a failed write its own.
          return false;
        }
      }
      try {
        await ops.handleUpdateFrontmatter(path, 'type', title, { silent: true });
      } catch {
        return false;
      }
      ref.current.toast(created && currentType?.trim() === name ? `Type "${title}" created` : `Type set to "${title}"`);
      return true;
    },
  }));
  const path = props.entry?.path ?? null;
  return (
    <Inspector
      entry={props.entry}
      content={props.content}
      entries={props.entries}
      gitHistory={commits}
      vaultPath={props.vaultPath}
      locale={props.locale}
      t={props.t}
      onNavigate={props.onNavigate}
      onOpenEntry={props.onOpenEntry}
      onViewCommitDiff={props.onViewCommitDiff && path ? (hash) => props.onViewCommitDiff?.(path, hash) : undefined}
      onUpdateFrontmatter={callbacks.update}
      onDeleteProperty={callbacks.remove}
      onAddProperty={callbacks.add}
      onCreateMissingType={callbacks.createMissingType}
      onCreateAndOpenNote={callbacks.createAndOpen}
      onInitializeProperties={callbacks.initialize}
      onToggleRawEditor={props.onToggleRawEditor}
      onToggle={props.onToggle}
      renderMissionSections={props.renderMissionSections}
      renderSendBrief={props.renderSendBrief}
    />
  );
}
