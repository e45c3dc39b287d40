// Saved-view actions of the main window: file names of new views, saving from the view
// dialog, partial updates, deletes and reordering, with their messages.
import type { Invoke } from './backend';
import type { SavedView } from '../vault/types';
import { errorText, requireVaultPath } from './backend';

const RESERVED = /^(con|prn|aux|nul|com[1-9]|lpt[1-9])$/i;

/** The file name of a new view: a slug of its name, never a device name, never taken. */
export function viewFileName(name: string, views: readonly Pick<SavedView, 'filename'>[]): string {
  let stem = name.normalize('NFKC').toLocaleLowerCase().trim().replace(/[^\p{L}\p{N}]+/gu, '-').replace(/^-+|-+$/g, '');
  if (stem === '') stem = 'view';
  if (RESERVED.test(stem)) stem = `${stem}-view`;
  const taken = new Set(views.map((v) => v.filename.toLowerCase()));
  let filename = `${stem}.yml`;
  for (let n = 2; taken.has(filename.toLowerCase()); n += 1) filename = `${stem}-${n}.yml`;
  return filename;
}

/** The order of a new view: one past the largest, or the number of views when none has one. */
export function nextViewOrder(views: readonly SavedView[]): number {
  const orders = views.map((v) => v.definition.order).filter((o): o is number => typeof o === 'number' && Number.isFinite(o));
  return orders.length > 0 ? Math.max(...orders) + 1 : views.length;
}

export type ViewDefinition = SavedView['definition'];

export interface ViewActionsDeps {
  invoke: Invoke;
  vaultPath(): string | null;
  views(): readonly SavedView[];
  reloadViews(): Promise<unknown>;
  reloadVault(): Promise<unknown>;
  reloadFolders(): Promise<unknown>;
  loadModifiedFiles(): Promise<unknown> | unknown;
  toast(text: string): void;
  translate(key: string): string;
  select(filename: string): void;
  selectedViewFilename(): string | null;
  selectAllNotes(): void;
  captureEvent?(name: string, props?: Record<string, unknown>): void;
}

export class ViewActions {
  constructor(private readonly deps: ViewActionsDeps) {}

  private save(filename: string, definition: ViewDefinition): Promise<unknown> {
    return this.deps.invoke('save_view_cmd', { vaultPath: requireVaultPath(this.deps.vaultPath()), filename, definition });
  }

  /** From the view dialog: a new view, or the edited one (which keeps its sort). */
  async saveFromDialog(definition: ViewDefinition, editingFilename: string | null): Promise<boolean> {
    const views = this.deps.views();
    const existing = editingFilename ? views.find((v) => v.filename === editingFilename) : undefined;
    const filename = existing ? existing.filename : viewFileName(definition.name, views);
    const next: ViewDefinition = existing
      ? { ...existing.definition, ...definition, sort: existing.definition.sort }
      : { ...definition, order: nextViewOrder(views) };
    try {
      await this.save(filename, next);
    } catch (error) {
      this.deps.toast(`Could not save view: ${errorText(error)}`);
      return false;
    }
    this.deps.captureEvent?.(existing ? 'view_updated' : 'view_created');
    await this.deps.reloadViews();
    await this.deps.reloadVault();
    void this.deps.reloadFolders();
    this.deps.toast(`View "${next.name}" ${existing ? 'updated' : 'created'}`);
    this.deps.select(filename);
    return true;
  }

  /** Merges fields into a view and saves it; a failure says so and shows the views as they are. */
  async update(filename: string, patch: Partial<ViewDefinition>, fromSidebar = false): Promise<boolean> {
    const view = this.deps.views().find((v) => v.filename === filename);
    if (!view) return false;
    try {
      await this.save(filename, { ...view.definition, ...patch });
    } catch (error) {
      this.deps.toast(`Could not save view: ${errorText(error)}`);
      await this.deps.reloadViews();
      return false;
    }
    await this.deps.reloadViews();
    if (fromSidebar) {
      this.deps.captureEvent?.('view_updated', { source: 'sidebar_view_actions' });
      if (typeof patch.name === 'string') this.deps.toast(`View "${patch.name}" renamed`);
    }
    return true;
  }

  async remove(filename: string): Promise<boolean> {
    try {
      await this.deps.invoke('delete_view_cmd', { vaultPath: requireVaultPath(this.deps.vaultPath()), filename });
    } catch (error) {
      // The backend's own text: nothing was deleted.
      this.deps.toast(errorText(error));
      await this.deps.reloadViews();
      return false;
    }
    await this.deps.reloadViews();
    await this.deps.reloadVault();
    await this.deps.reloadFolders();
    if (this.deps.selectedViewFilename() === filename) this.deps.selectAllNotes();
    this.deps.toast('View deleted');
    return true;
  }

  /** A complete new order of file names; anything else is ignored. */
  async reorder(filenames: readonly string[]): Promise<boolean> {
    const views = this.deps.views();
    const known = new Set(views.map((v) => v.filename));
    if (filenames.length !== views.length || new Set(filenames).size !== filenames.length || !filenames.every((f) => known.has(f))) return false;
    const byName = new Map(views.map((v) => [v.filename, v]));
    try {
      await Promise.all(filenames.map((filename, order) => this.save(filename, { ...byName.get(filename)!.definition, order })));
    } catch (error) {
      this.deps.toast(`Could not save view: ${errorText(error)}`);
      await this.deps.reloadViews();
      return false;
    }
    await this.deps.reloadViews();
    void this.deps.loadModifiedFiles();
    this.deps.toast(this.deps.translate('savedViews.reordered'));
    return true;
  }

  /** Moves the selected view up (-1) or down (+1) by one. */
  move(filename: string, step: -1 | 1): Promise<boolean> {
    const names = this.deps.views().map((v) => v.filename);
    const at = names.indexOf(filename);
    const to = at + step;
    if (at < 0 || to < 0 || to >= names.length) return Promise.resolve(false);
    [names[at], names[to]] = [names[to], names[at]];
    return this.reorder(names);
  }
}
