// Records the vault listing commands answer, beside the note record of editor/normalize.
export type { VaultEntry, SavedView } from '../editor/normalize';

/** One folder of the vault's tree; `path` is vault-relative and "/"-separated. */
export interface FolderNode {
  name: string;
  path: string;
  children: FolderNode[];
}

export type ModifiedFileStatus = 'modified' | 'added' | 'deleted' | 'untracked' | 'renamed';

/** One file of git's working-tree changes (`path` absolute). */
export interface ModifiedFile {
  path: string;
  relativePath: string;
  status: ModifiedFileStatus | string;
  addedLines: number | null;
  deletedLines: number | null;
  binary: boolean;
}

export type NoteStatus = 'unsaved' | 'pendingSave' | 'new' | 'modified' | 'clean';
