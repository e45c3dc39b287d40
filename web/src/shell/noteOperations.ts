// The writes the note list and the sidebar make to notes: one frontmatter key set or
// removed, a move to another folder. One write at a time; the note's unsaved text goes to
// disk first, the returned text replaces the open tab's, and the entry is patched in
// memory instead of reloading the vault.
import type { NoteTab } from '../editor/noteTabs';
import type { VaultEntry } from '../editor/normalize';
import { pathsEqual } from '../editor/paths';
import { deletedFieldPatch, entryFieldPatch, relationshipTargets, type FrontmatterValue } from '../vault/frontmatterFields';
import { isSystemKey } from '../properties/keys';

export interface NoteOperationsDeps {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  vaultPath(): string | null;
  entries(): readonly VaultEntry[];
  /** Writes what the editor and the save queue still hold for the path; rejects on failure. */
  savePendingForPath(path: string): Promise<unknown>;
  setTabs(update: (tabs: NoteTab[]) => NoteTab[]): void;
  putNoteContent(path: string, text: string): void;
  updateEntry(path: string, patch: Partial<VaultEntry>): void;
  trackRenamedPath(oldPath: string, newPath: string): void;
  reloadVault(): Promise<unknown>;
}

export interface MoveResult {
  new_path: string;
  updated_files?: number;
  failed_updates?: number;
}

function propertyPatch(entry: VaultEntry | undefined, key: string, value: FrontmatterValue | undefined): Partial<VaultEntry> {
  const known = value === undefined ? deletedFieldPatch(key) : entryFieldPatch(key, value);
  if (Object.keys(known).length > 0 || isSystemKey(key) || !entry) return known;
  // Keys outside the known table live in the entry's properties or relationships.
  const properties = { ...entry.properties };
  const relationships = { ...entry.relationships };
  delete properties[key];
  delete relationships[key];
  if (value !== undefined && value !== null) {
    const links = relationshipTargets(value);
    if (links) relationships[key] = links;
    else properties[key] = value as VaultEntry['properties'][string];
  }
  return { properties, relationships };
}

export class NoteOperations {
  private chain: Promise<unknown> = Promise.resolve();

  constructor(private readonly deps: NoteOperationsDeps) {}

  private serial<T>(run: () => Promise<T>): Promise<T> {
    const next = this.chain.then(run, run);
    this.chain = next.catch(() => undefined);
    return next;
  }

  private landText(path: string, text: unknown): void {
    if (typeof text !== 'string') return;
    this.deps.putNoteContent(path, text);
    this.deps.setTabs((tabs) => tabs.map((tab) => (pathsEqual(tab.entry.path, path) && tab.content !== text ? { ...tab, content: text } : tab)));
  }

  private entry(path: string): VaultEntry | undefined {
    return this.deps.entries().find((e) => pathsEqual(e.path, path));
  }

  /** Sets one frontmatter key and patches the entry; rejects with the backend's text. */
  updateFrontmatter(path: string, key: string, value: FrontmatterValue): Promise<void> {
    return this.serial(async () => {
      await this.deps.savePendingForPath(path);
      const text = await this.deps.invoke('update_frontmatter', { path, key, value });
      this.landText(path, text);
      this.deps.updateEntry(path, propertyPatch(this.entry(path), key, value));
    });
  }

  deleteFrontmatterProperty(path: string, key: string): Promise<void> {
    return this.serial(async () => {
      await this.deps.savePendingForPath(path);
      const text = await this.deps.invoke('delete_frontmatter_property', { path, key });
      this.landText(path, text);
      this.deps.updateEntry(path, propertyPatch(this.entry(path), key, undefined));
    });
  }

  /** Moves a note into a vault folder ("" is the root); gives the backend's result. */
  moveNoteToFolder(path: string, folderPath: string): Promise<MoveResult | null> {
    return this.serial(async () => {
      const vaultPath = this.deps.vaultPath();
      if (!vaultPath) throw new Error('No active vault selected');
      await this.deps.savePendingForPath(path);
      const result = (await this.deps.invoke('move_note_to_folder', { vaultPath, oldPath: path, folderPath })) as MoveResult | null;
      if (!result || typeof result.new_path !== 'string') return null;
      if (result.new_path !== path) {
        this.deps.trackRenamedPath(path, result.new_path);
        this.deps.setTabs((tabs) => tabs.map((tab) => (pathsEqual(tab.entry.path, path)
          ? { ...tab, entry: { ...tab.entry, path: result.new_path, filename: result.new_path.slice(result.new_path.lastIndexOf('/') + 1) } }
          : tab)));
        await this.deps.reloadVault();
      }
      return result;
    });
  }
}
