// The state that decides between the welcome screen, a missing workspace and a ready vault
// for the vault the list designates, with the welcome screen's two actions.
import type { Invoke } from '../shell/backend';
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeCommand } from '../shell/backend';
import { pickFolder, NativeFolderPickerBlockedError } from '../shell/pickFolder';
import { actionErrorText, checkDesignatedVault, lastPathSegment, markWelcomeDismissed, welcomeDismissed, type VaultOnboardingStatus } from './firstRun';

export type VaultKind = 'empty' | 'existing';

export interface VaultOnboardingDeps {
  invoke: Invoke;
  pickFolder(title: string): Promise<string | null>;
}

export interface VaultOnboardingOptions {
  /** The vault list has loaded: until then the state stays "loading". */
  listLoaded: boolean;
  designatedPath: string | null;
  /** Adds the vault to the list (no availability check) and shows it. */
  register(path: string, label: string): Promise<void>;
  onVaultReady(path: string, kind: VaultKind): void;
  deps?: VaultOnboardingDeps;
}

export interface VaultOnboarding {
  state: VaultOnboardingStatus;
  creating: 'empty' | null;
  error: string | null;
  createEmptyVault(): Promise<void>;
  openFolder(): Promise<void>;
  /**
   * Checks the designated vault again (it turned out gone while shown): a vault that is
   * no longer there brings the missing-workspace screen, or the welcome, as at start.
   */
  recheck(): Promise<VaultOnboardingStatus>;
}

const DEFAULT_DEPS: VaultOnboardingDeps = { invoke: invokeCommand, pickFolder };

/** A chooser failure: its own "not available" text alone, else the action and the message. */
function chooserError(action: string, error: unknown): string {
  return error instanceof NativeFolderPickerBlockedError ? error.message : actionErrorText(action, error);
}

interface EarlyCheck {
  path: string;
  answer: Promise<VaultOnboardingStatus>;
  /** The answer once it came. */
  settled: VaultOnboardingStatus | null;
}

// The check run before the main window mounts (while the reporting consent shows on a
// fresh profile, once the preloaded vault list designates a vault): the window's hook uses
// its answer for the same path instead of asking again, and draws it in its first render
// when it has come.
let early: EarlyCheck | null = null;

/** Starts the vault check for the designated path ahead of the window. */
export function precheckDesignatedVault(path: string, deps: Pick<VaultOnboardingDeps, 'invoke'> = DEFAULT_DEPS): Promise<VaultOnboardingStatus> {
  if (early?.path === path) return early.answer;
  const check: EarlyCheck = { path, answer: checkDesignatedVault(path, { invoke: deps.invoke, welcomeDismissed: () => welcomeDismissed() }), settled: null };
  void check.answer.then((answer) => {
    check.settled = answer;
  });
  early = check;
  return check.answer;
}

function earlyCheckFor(listLoaded: boolean, designatedPath: string | null): EarlyCheck | null {
  return listLoaded && early?.path === (designatedPath ?? '') ? early : null;
}

export function useVaultOnboarding(options: VaultOnboardingOptions): VaultOnboarding {
  const { listLoaded, designatedPath } = options;
  const latest = useRef(options);
  latest.current = options;
  const deps = options.deps ?? DEFAULT_DEPS;
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const [state, setState] = useState<VaultOnboardingStatus>(() => earlyCheckFor(listLoaded, designatedPath)?.settled ?? { status: 'loading' });
  const [creating, setCreating] = useState<'empty' | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The path an action made ready: its own check is not run again.
  const readyPath = useRef<string | null>(null);

  useEffect(() => {
    if (!listLoaded) return undefined;
    const path = designatedPath ?? '';
    if (readyPath.current !== null && readyPath.current === path) return undefined;
    let current = true;
    const prechecked = earlyCheckFor(listLoaded, designatedPath);
    // Another path is checked afresh, and so is the prechecked one if it is designated
    // again after it.
    if (!prechecked) early = null;
    const answer = prechecked?.answer ?? checkDesignatedVault(path, { invoke: depsRef.current.invoke, welcomeDismissed: () => welcomeDismissed() });
    void answer.then((next) => {
      // An answer for a path that is no longer designated is dropped.
      if (current) setState(next);
    });
    return () => {
      current = false;
    };
  }, [listLoaded, designatedPath]);

  const finish = useCallback((path: string, kind: VaultKind) => {
    markWelcomeDismissed();
    readyPath.current = path;
    setState({ status: 'ready', vaultPath: path });
    latest.current.onVaultReady(path, kind);
  }, []);

  const createEmptyVault = useCallback(async () => {
    setError(null);
    let target: string | null;
    try {
      target = await depsRef.current.pickFolder('Choose where to create your vault');
    } catch (failure) {
      setError(chooserError('Could not choose where to create your vault', failure));
      return;
    }
    if (!target) return;
    setCreating('empty');
    try {
      let created: string;
      try {
        const answer = await depsRef.current.invoke('create_empty_vault', { targetPath: target });
        created = typeof answer === 'string' && answer !== '' ? answer : target;
      } catch (failure) {
        setError(typeof failure === 'string' ? failure : `Failed to create vault: ${failure instanceof Error ? failure.message : String(failure)}`);
        return;
      }
      // Marked first: the list shows the new vault before this continues, and its own
      // check must not run for it.
      readyPath.current = created;
      try {
        await latest.current.register(created, lastPathSegment(created));
      } catch (failure) {
        readyPath.current = null;
        setError(actionErrorText('Could not register the new vault', failure));
        return;
      }
      finish(created, 'empty');
    } finally {
      setCreating(null);
    }
  }, [finish]);

  const openFolder = useCallback(async () => {
    setError(null);
    let folder: string | null;
    try {
      folder = await depsRef.current.pickFolder('Open vault folder');
    } catch (failure) {
      setError(chooserError('Failed to open folder', failure));
      return;
    }
    if (!folder) return;
    readyPath.current = folder;
    try {
      await latest.current.register(folder, lastPathSegment(folder));
    } catch (failure) {
      readyPath.current = null;
      setError(actionErrorText('Could not open vault', failure));
      return;
    }
    finish(folder, 'existing');
  }, [finish]);

  const stateRef = useRef(state);
  stateRef.current = state;
  const rechecking = useRef<Promise<VaultOnboardingStatus> | null>(null);
  const recheck = useCallback((): Promise<VaultOnboardingStatus> => {
    // One check at a time, and none once the screen says the vault is not there: the check
    // clears the stored active vault, so a second one would no longer know it went missing.
    if (rechecking.current) return rechecking.current;
    if (stateRef.current.status !== 'ready') return Promise.resolve(stateRef.current);
    const path = latest.current.designatedPath ?? '';
    readyPath.current = null;
    if (early?.path === path) early = null;
    const run = checkDesignatedVault(path, { invoke: depsRef.current.invoke, welcomeDismissed: () => welcomeDismissed() }).then((next) => {
      // An answer for a path that is no longer designated is dropped, as at start.
      if ((latest.current.designatedPath ?? '') === path) setState(next);
      return next;
    }).finally(() => {
      rechecking.current = null;
    });
    rechecking.current = run;
    return run;
  }, []);

  return { state, creating, error, createEmptyVault, openFolder, recheck };
}
