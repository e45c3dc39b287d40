// The editor's diff mode: the open note's working-tree diff, or its diff in one commit.
// Every load carries its own cancel flag, so a slow answer never lands on another note
// or after the user went back to the editor; requests are numbered so the notice for an
// older one cannot clear a newer one.
import { useCallback, useEffect, useRef, useState } from 'react';
import { pathsEqual } from '../editor/paths';

export interface CommitDiffRequest {
  requestId: number;
  /** Absolute note path. */
  path: string;
  /** Absent for a working-tree diff. */
  commitHash?: string;
}

export interface DiffViewOptions {
  activePath: string | null;
  onLoadDiff?(path: string): Promise<string>;
  onLoadDiffAtCommit?(path: string, commitHash: string): Promise<string>;
  pendingRequest?: CommitDiffRequest | null;
  onPendingHandled?(requestId: number): void;
}

export interface DiffViewState {
  diffMode: boolean;
  diffContent: string | null;
  diffLoading: boolean;
  handleToggleDiff(): void;
  handleViewCommitDiff(commitHash: string): void;
  /** Back to the editor (cancels a load in progress). */
  exitDiff(): void;
}

interface Held {
  path: string | null;
  mode: boolean;
  content: string | null;
  loading: boolean;
}

export function useDiffView(options: DiffViewOptions): DiffViewState {
  const { activePath } = options;
  const [held, setHeld] = useState<Held>({ path: activePath, mode: false, content: null, loading: false });
  const load = useRef<{ cancelled: boolean } | null>(null);
  const opts = useRef(options);
  opts.current = options;

  const cancel = useCallback(() => {
    if (load.current) load.current.cancelled = true;
    load.current = null;
  }, []);

  // Another note: a diff shown or loading is dropped. Nothing shown stays as it is (the
  // mode is only ever read for its own path): no render of the pane on every switch.
  useEffect(() => {
    cancel();
    setHeld((h) => (!h.mode && h.content === null && !h.loading ? h : { path: activePath, mode: false, content: null, loading: false }));
    return cancel;
  }, [activePath, cancel]);

  const start = useCallback((path: string, run: () => Promise<string>, done?: () => void) => {
    cancel();
    const token = { cancelled: false };
    load.current = token;
    setHeld((h) => ({ ...h, loading: true }));
    run().then((text) => {
      if (token.cancelled) return;
      load.current = null;
      setHeld({ path, mode: true, content: typeof text === 'string' ? text : '', loading: false });
      done?.();
    }, (error) => {
      if (token.cancelled) return;
      load.current = null;
      console.warn('[editor] Failed to load the diff:', error);
      setHeld((h) => ({ ...h, loading: false }));
      done?.();
    });
  }, [cancel]);

  const exitDiff = useCallback(() => {
    cancel();
    setHeld((h) => ({ ...h, mode: false, content: null, loading: false }));
  }, [cancel]);

  const mode = held.mode && pathsEqual(held.path, activePath);
  const modeRef = useRef(mode);
  modeRef.current = mode;

  const handleToggleDiff = useCallback(() => {
    // A toggle while the diff is still loading turns it off too: it is never shown.
    if (modeRef.current || load.current) {
      exitDiff();
      return;
    }
    const path = opts.current.activePath;
    const loader = opts.current.onLoadDiff;
    if (!path || !loader) return;
    start(path, () => loader(path));
  }, [exitDiff, start]);

  const handleViewCommitDiff = useCallback((commitHash: string) => {
    const path = opts.current.activePath;
    const loader = opts.current.onLoadDiffAtCommit;
    if (!path || !loader) return;
    start(path, () => loader(path, commitHash));
  }, [start]);

  // A pending request for the open note starts its load once.
  const started = useRef(0);
  const request = options.pendingRequest ?? null;
  useEffect(() => {
    if (!request || request.requestId === started.current || !activePath || !pathsEqual(request.path, activePath)) return;
    started.current = request.requestId;
    const { onLoadDiff, onLoadDiffAtCommit, onPendingHandled } = opts.current;
    const handled = () => onPendingHandled?.(request.requestId);
    const hash = request.commitHash;
    if (hash ? !onLoadDiffAtCommit : !onLoadDiff) {
      handled();
      return;
    }
    start(activePath, () => (hash ? onLoadDiffAtCommit!(activePath, hash) : onLoadDiff!(activePath)), handled);
  }, [request, activePath, start]);

  return {
    diffMode: mode,
    diffContent: mode ? held.content : null,
    diffLoading: held.loading,
    handleToggleDiff,
    handleViewCommitDiff,
    exitDiff,
  };
}
