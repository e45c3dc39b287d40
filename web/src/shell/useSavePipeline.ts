// The main window's binding of the save pipeline: one pipeline for the window's lifetime,
// fed the latest inputs on every render, written out when the page hides or the window's
// application goes away.
import { startTransition, useEffect, useState } from 'react';
import { invokeCommand, isNativeHost } from './backend';
import { SavePipeline, type RenameOperation, type SavePipelineDeps } from './savePipeline';
import { putNoteContent } from '../editor/noteContentCache';
import { flushOnPageHide } from '../editor/saveQueue';
import { on } from './events';
import { whenIdle } from './afterNextPaint';
import { ownWrites } from '../vault/ownWrites';

/** What the main window hands the pipeline. */
export type SavePipelineInputs = Pick<SavePipelineDeps,
  | 'vaultPath' | 'translate' | 'toast' | 'tabs' | 'setTabs' | 'switchTab' | 'updateEntry' | 'replaceEntry'
  | 'loadModifiedFiles' | 'reloadViews' | 'isUnsaved' | 'trackUnsaved' | 'clearUnsaved' | 'trackPendingSave' | 'clearPendingSave'
> & Partial<Pick<SavePipelineDeps, 'renameNote' | 'renameFilename'>> & {
  /** The setting `initial_h1_auto_rename_enabled`: anything but false means on. */
  autoRenameSetting: boolean | null | undefined;
  activeTabPath: string | null;
};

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
    invoke: invokeCommand,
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
    replaceEntry: inputs.replaceEntry,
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
      // Called on every save-state change: the window renders again only when the list
      // changed (an updater that keeps the old list still renders the window).
      const next = pipelineRef.pipeline?.conflicts() ?? [];
      const previous = pipelineRef.conflicts;
      if (previous.length === next.length && previous.every((p, i) => p === next[i])) return;
      pipelineRef.conflicts = next;
      setConflicts(next);
    },
  };
  const [pipelineRef] = useState<{ pipeline: SavePipeline | null; conflicts: readonly string[] }>(() => ({ pipeline: null, conflicts: [] }));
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
    let cancel: (() => void) | null = null;
    const stop = on('velto:editor-tab-swapped', (detail) => {
      const path = detail?.path;
      if (typeof path !== 'string') return;
      cancel?.();
      cancel = whenIdle(() => {
        cancel = null;
        pipeline.noteShown(path);
      }, 1000);
    });
    return () => {
      stop();
      cancel?.();
    };
  }, [pipeline]);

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
