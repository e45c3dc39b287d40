// The main window's inspector: the window's props passed through as they are, the edit
// callbacks turned into the note operations, and the note's history loaded while it shows.
import { useRef, useState, type ReactNode } from 'react';
import { useFileHistory, type GitCommit } from '../history/fileHistory';
import type { NoteCreation } from '../navigation/noteCreation';
import { findTypeNote } from '../navigation/typeSections';
import type { FrontmatterValue } from '../vault/frontmatterFields';
import type { NoteOperations } from '../vault/noteOperations';
import { Inspector, type InspectorProps } from './Inspector';

/** What the host fills in itself; everything else of `InspectorProps` comes from the window. */
type HostFilled = 'gitHistory' | 'onViewCommitDiff' | 'onUpdateFrontmatter' | 'onDeleteProperty' | 'onAddProperty'
  | 'onCreateMissingType' | 'onCreateAndOpenNote' | 'onInitializeProperties';

export interface InspectorHostProps extends Omit<InspectorProps, HostFilled> {
  /** Whether the panel is on the page: the history is asked only then. */
  shown: boolean;
  ops: NoteOperations;
  creation: NoteCreation;
  toast(text: string): void;
  /** The note's commits (git's file history); none without it. */
  loadGitHistory?(path: string): Promise<GitCommit[]>;
  /** Shows the note's diff in that commit. */
  onViewCommitDiff?(path: string, hash: string): void;
}

export function InspectorHost({ shown, ops, creation, toast, loadGitHistory, onViewCommitDiff, ...pass }: InspectorHostProps): ReactNode {
  const path = pass.entry?.path ?? null;
  const commits = useFileHistory(path, loadGitHistory ?? null, shown);
  const ref = useRef({ entries: pass.entries, toast });
  ref.current = { entries: pass.entries, toast };
  const [callbacks] = useState(() => ({
    update: (p: string, key: string, value: FrontmatterValue) => void ops.handleUpdateFrontmatter(p, key, value),
    remove: (p: string, key: string) => void ops.handleDeleteProperty(p, key),
    add: (p: string, key: string, value: FrontmatterValue) => void ops.handleAddProperty(p, key, value),
    initialize: (p: string) => {
      ops.handleUpdateFrontmatter(p, 'type', 'Note', { silent: true }).catch((error) => console.warn('Failed to initialize note properties:', error));
    },
    createAndOpen: (title: string) => creation.createNoteForRelationship(title),
    async createMissingType(p: string, currentType: string | null, rawName: string): Promise<boolean> {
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
        await ops.handleUpdateFrontmatter(p, 'type', title, { silent: true });
      } catch {
        return false;
      }
      ref.current.toast(created && currentType?.trim() === name ? `Type "${title}" created` : `Type set to "${title}"`);
      return true;
    },
  }));
  return (
    <Inspector
      {...pass}
      gitHistory={commits}
      onViewCommitDiff={onViewCommitDiff && path ? (hash) => onViewCommitDiff(path, hash) : undefined}
      onUpdateFrontmatter={callbacks.update}
      onDeleteProperty={callbacks.remove}
      onAddProperty={callbacks.add}
      onCreateMissingType={callbacks.createMissingType}
      onCreateAndOpenNote={callbacks.createAndOpen}
      onInitializeProperties={callbacks.initialize}
    />
  );
}
