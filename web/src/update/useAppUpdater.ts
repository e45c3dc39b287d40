// When to ask for a newer build, the download with its progress, and the restart. Only the
// native host checks; a browser answers "up to date" unless a test handler stands in.
import { useCallback, useEffect, useRef, useState } from 'react';
import { createChannel, errorText, invokeCommand, invokeNativeOnly, isNativeHost } from '../shell/backend';
import type { Translator } from '../i18n/translate';
import { channelText, displayVersion, DownloadProgress, releaseChannelFor, type CheckResult, type UpdateStatus } from './updateModel';

const AUTOMATIC_CHECK_DELAY_MS = 3_000;

interface KeptUpdate {
  version: string;
  notes?: string;
}

function mockHandler(name: 'check_for_app_update' | 'plugin:process|restart'): ((args: Record<string, never>) => unknown) | undefined {
  return typeof window !== 'undefined' ? window.__mockHandlers?.[name] : undefined;
}

/** The update commands run in the native host, or in a browser where a test answers them. */
function updatesAnswered(): boolean {
  return isNativeHost() || mockHandler('check_for_app_update') !== undefined;
}

function relaunch(): Promise<unknown> {
  if (isNativeHost()) return invokeNativeOnly('plugin:process|restart', {});
  const handler = mockHandler('plugin:process|restart');
  return handler ? Promise.resolve(handler({})) : Promise.reject(new Error('Restart is not available'));
}

declare const __VELTO_RELEASE_NOTES_URL__: string | undefined;

/** The release notes address fixed at build time: only an https address counts. */
export function releaseNotesUrl(): string | null {
  const url = typeof __VELTO_RELEASE_NOTES_URL__ === 'string' ? __VELTO_RELEASE_NOTES_URL__.trim() : '';
  return /^https:\/\/[^\s/]+/i.test(url) ? url : null;
}

export interface AppUpdaterDeps {
  releaseChannelSetting: unknown;
  buildNumber: string;
  /** Every pending edit written; rejects (with its toast shown) when a write fails. */
  savePending(): Promise<void>;
  openUrl(url: string): void;
  toast(text: string): void;
  t: Translator;
  /** Off in tests that drive the checks themselves. */
  automatic?: boolean;
}

export interface AppUpdater {
  status: UpdateStatus;
  checkForUpdates(): Promise<CheckResult>;
  startDownload(): Promise<void>;
  openReleaseNotes: (() => void) | null;
  dismiss(): void;
  restart(): Promise<void>;
  /** The "check for updates" command: a toast for each outcome. */
  runCommand(): Promise<void>;
}

export function useAppUpdater(deps: AppUpdaterDeps): AppUpdater {
  const [status, setStatus] = useState<UpdateStatus>({ state: 'idle' });
  const statusRef = useRef(status);
  statusRef.current = status;
  const kept = useRef<KeptUpdate | null>(null);
  const depsRef = useRef(deps);
  depsRef.current = deps;
  const channel = releaseChannelFor(deps.releaseChannelSetting, deps.buildNumber);
  const channelRef = useRef(channel);
  channelRef.current = channel;

  const update = useCallback((next: UpdateStatus) => {
    statusRef.current = next;
    setStatus(next);
  }, []);

  const checkForUpdates = useCallback(async (): Promise<CheckResult> => {
    if (!updatesAnswered()) return { kind: 'up-to-date' };
    update({ state: 'checking' });
    try {
      const answer = await invokeCommand('check_for_app_update', { releaseChannel: channelRef.current });
      if (!answer || typeof answer.version !== 'string') {
        kept.current = null;
        update({ state: 'idle' });
        return { kind: 'up-to-date' };
      }
      const notes = typeof answer.body === 'string' && answer.body !== '' ? answer.body : undefined;
      kept.current = { version: answer.version, notes };
      const shown = displayVersion(answer.version);
      update({ state: 'available', version: answer.version, displayVersion: shown, ...(notes ? { notes } : {}) });
      return { kind: 'available', version: answer.version, displayVersion: shown };
    } catch (error) {
      console.warn('[updater] Failed to check for updates', error);
      update({ state: 'error' });
      const text = errorText(error);
      return { kind: 'error', message: text ? `Could not check for updates: ${text}` : 'Could not check for updates' };
    }
  }, [update]);

  const startDownload = useCallback(async () => {
    const target = kept.current;
    if (!target) return;
    const shown = displayVersion(target.version);
    update({ state: 'downloading', version: target.version, displayVersion: shown, progress: 0 });
    const progress = new DownloadProgress();
    const onMessage = (message: unknown) => {
      const step = progress.step(message);
      if (statusRef.current.state !== 'downloading') return;
      update(step === 'done'
        ? { state: 'ready', version: target.version, displayVersion: shown }
        : { state: 'downloading', version: target.version, displayVersion: shown, progress: step });
    };
    // In a browser the test's handler gets the function itself.
    const onEvent = createChannel(onMessage);
    try {
      await invokeCommand('download_and_install_app_update', { releaseChannel: channelRef.current, expectedVersion: target.version, onEvent });
      if (statusRef.current.state === 'downloading') update({ state: 'ready', version: target.version, displayVersion: shown });
    } catch (error) {
      console.warn('[updater] Download failed', error);
      update({ state: 'error' });
    }
  }, [update]);

  const dismiss = useCallback(() => {
    kept.current = null;
    update({ state: 'idle' });
  }, [update]);

  // The edits still waiting are written first: a restart must not lose them.
  const restart = useCallback(async () => {
    try {
      await depsRef.current.savePending();
    } catch {
      return;
    }
    try {
      await relaunch();
    } catch (error) {
      console.warn('[updater] Failed to relaunch', error);
    }
  }, []);

  const runCommand = useCallback(async () => {
    const { toast, t } = depsRef.current;
    const current = statusRef.current;
    if (current.state === 'downloading') {
      toast(t('update.toast.downloading'));
      return;
    }
    if (current.state === 'ready') {
      await restart();
      return;
    }
    const result = await checkForUpdates();
    if (result.kind === 'up-to-date') toast(t('update.toast.upToDate', { channel: channelText(channelRef.current) }));
    else if (result.kind === 'available') toast(t('update.toast.available', { version: result.displayVersion }));
    else toast(result.message);
  }, [checkForUpdates, restart]);

  const automatic = deps.automatic !== false;
  useEffect(() => {
    if (!automatic || !updatesAnswered()) return undefined;
    const timer = window.setTimeout(() => void checkForUpdates(), AUTOMATIC_CHECK_DELAY_MS);
    return () => window.clearTimeout(timer);
  }, [automatic, channel, checkForUpdates]);

  const notesUrl = releaseNotesUrl();
  const openReleaseNotes = notesUrl ? () => depsRef.current.openUrl(notesUrl) : null;
  return { status, checkForUpdates, startDownload, openReleaseNotes, dismiss, restart, runCommand };
}
