// The commits that touched the open note, for the inspector: asked 200 ms after the note
// (or the loader, or the enabled flag) settles, so a quick walk through notes asks once.
import { useEffect, useState } from 'react';
import { pathsEqual } from '../editor/paths';

export const FILE_HISTORY_DELAY_MS = 200;

export interface GitCommit {
  hash: string;
  shortHash: string;
  message: string;
  author: string;
  date: number;
}

const NONE: readonly GitCommit[] = [];

export function useFileHistory(activePath: string | null, loadGitHistory: ((path: string) => Promise<GitCommit[]>) | null, enabled: boolean): readonly GitCommit[] {
  const [held, setHeld] = useState<{ path: string; commits: readonly GitCommit[] } | null>(null);
  useEffect(() => {
    if (!enabled || !activePath || !loadGitHistory) return undefined;
    let live = true;
    const timer = setTimeout(() => {
      loadGitHistory(activePath).then(
        (commits) => live && setHeld({ path: activePath, commits: Array.isArray(commits) ? commits : [] }),
        (error) => {
          console.warn('[git] Failed to load the file history:', error);
          if (live) setHeld({ path: activePath, commits: [] });
        },
      );
    }, FILE_HISTORY_DELAY_MS);
    return () => {
      live = false;
      clearTimeout(timer);
    };
  }, [activePath, loadGitHistory, enabled]);
  return enabled && held && pathsEqual(held.path, activePath) ? held.commits : NONE;
}
