// The main window's binding of the save pipeline: one pipeline for the window's lifetime,
// fed the latest inputs on every render, written out when the page hides or the window's
// application goes away.
import { startTransition, useEffect, useState } from 'react';
import { invokeCommand, isNativeHost } from './backend';
import { SavePipeline, type RenameOperation, type SavePipelineDeps } from './savePipeline';
import type { NoteTab } from '../editor/noteTabs';
import type { VaultEntry } from '../editor/normalize';
import { putNoteContent } from '../editor/noteContentCache';
import { flushOnPageHide } from '../editor/saveQueue';
import { ownWrites } from '../vault/ownWrites';
import type { TranslationParams } from '../i18n/translate';

/** What the main window hands the pipeline. */
export interface SavePipelineInputs {
  vaultPath: string | null;
  /** The setting `initial_h1_auto_rename_enabled`: anything but false means on. */
  autoRenameSetting: boolean | null | undefined;
  translate(key: string, params?: TranslationParams): string;
  toast(text: string): void;
  tabs(): readonly NoteTab[];
  setTabs(update: (tabs: NoteTab[]) => NoteTab[]): void;
  activeTabPath: string | null;
  switchTab(path: string): void;
  updateEntry(path: string, patch: Partial<VaultEntry>): void;
  replaceEntry(path: string, patch: Partial<VaultEntry>): void;
  loadModifiedFiles(): unknown;
  reloadViews(): unknown;
  isUnsaved(path: string): boolean;
  trackUnsaved(path: string): void;
  clearUnsaved(path: string): void;
  trackPendingSave?(path: string): void;
  clearPendingSave?(path: string): void;
  renameNote?: RenameOperation;
  renameFilename?: RenameOperation;
}

const renameUnavailable: RenameOperation = async () => {
  throw new Error('Renaming notes is not available in this window');
};

export interface SavePipelineBinding {
  pipeline: SavePipeline;
  /** Notes whose writes wait for "Keep mine" or "Reload". */
  conflicts: readonly string[];
}

export function useSavePipeline(inputs: SavePipelineInputs): SavePipelineBinding {
  const [conflicts, setConflicts] = useState<readonly string[]>([]);
  const deps: SavePipelineDeps = {
    invoke: (cmd, args) => invokeCommand(cmd, args),
    vaultPath: inputs.vaultPath,
    isNativeHost: isNativeHost(),
    autoRenameEnabled: inputs.autoRenameSetting !== false,
    translate: inputs.translate,
    toast: inputs.toast,
    tabs: inputs.tabs,
    setTabs: inputs.setTabs,
    activeTabPath: () => inputs.activeTabPath,
    switchTab: inputs.switchTab,
    updateEntry: inputs.updateEntry,
    replaceEntry: (oldPath, entry) => inputs.replaceEntry(oldPath, entry),
    loadModifiedFiles: inputs.loadModifiedFiles,
    reloadViews: inputs.reloadViews,
    isUnsaved: inputs.isUnsaved,
    trackUnsaved: inputs.trackUnsaved,
    clearUnsaved: inputs.clearUnsaved,
    trackPendingSave: inputs.trackPendingSave,
    clearPendingSave: inputs.clearPendingSave,
    putNoteContent: (path, text) => putNoteContent(path, text),
    renameNote: inputs.renameNote ?? renameUnavailable,
    renameFilename: inputs.renameFilename ?? renameUnavailable,
    ownWrites,
    lowPriority: startTransition,
    onConflictsChanged: () => {
      const next = pipelineRef.pipeline?.conflicts() ?? [];
      setConflicts((previous) => (previous.length === next.length && previous.every((p, i) => p === next[i]) ? previous : next));
    },
  };
  const [pipelineRef] = useState<{ pipeline: SavePipeline | null }>(() => ({ pipeline: null }));
  const [pipeline] = useState(() => {
    const created = new SavePipeline(deps);
    pipelineRef.pipeline = created;
    return created;
  });
  // The pipeline reads the window's latest state through these inputs; a change of vault
  // drops what was pending for the old one (the switch itself saves first).
  pipeline.setDeps(deps);

  useEffect(() => {
    pipeline.handleActiveTabChanged(inputs.activeTabPath);
  }, [pipeline, inputs.activeTabPath]);

  useEffect(() => {
    const detach = flushOnPageHide({ flushAll: () => pipeline.savePending() });
    return () => {
      detach();
      pipeline.savePending().catch((error) => console.warn('[editor] Failed to save on close:', error));
      pipeline.dispose();
    };
  }, [pipeline]);

  return { pipeline, conflicts };
}
