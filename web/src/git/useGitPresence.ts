// Whether the shown vault is a git repository. The answer is kept with the vault it was
// asked for: a vault shown since then reads "checking" from its very first render, so
// nothing decided from the presence (the init prompt, the sync engine, AutoGit) ever acts
// on another vault's answer.
import { useCallback, useEffect, useState } from 'react';
import type { GitPresence } from './maintenance';

export interface GitPresenceState {
  presence: GitPresence;
  /** The vault is now known to be a repository (git was just initialised in it). */
  markReady(vaultPath: string): void;
}

type IsGitRepo = (vaultPath: string) => Promise<unknown>;

export function useGitPresence(vaultPath: string | null, isGitRepo: IsGitRepo): GitPresenceState {
  const [answer, setAnswer] = useState<{ vault: string; presence: GitPresence } | null>(null);
  // A change of vault forgets the answer before anything renders with it, so a vault shown
  // again is asked afresh too.
  const [askedFor, setAskedFor] = useState(vaultPath);
  if (askedFor !== vaultPath) {
    setAskedFor(vaultPath);
    setAnswer(null);
  }
  useEffect(() => {
    if (!vaultPath) return undefined;
    let alive = true;
    // A failure counts as a repository: the user is never asked to set up git because a
    // check failed.
    isGitRepo(vaultPath).then(
      (yes) => alive && setAnswer({ vault: vaultPath, presence: yes === false ? 'missing' : 'ready' }),
      () => alive && setAnswer({ vault: vaultPath, presence: 'ready' }),
    );
    return () => {
      alive = false;
    };
  }, [vaultPath, isGitRepo]);
  const markReady = useCallback((vault: string) => setAnswer({ vault, presence: 'ready' }), []);
  const presence: GitPresence = vaultPath && answer?.vault === vaultPath ? answer.presence : 'checking';
  return { presence, markReady };
}
