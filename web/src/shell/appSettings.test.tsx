import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppSettingsProvider, useAppSettings } from './appSettings';

// The settings file as two windows share it; `broken` makes it unreadable.
const file = vi.hoisted(() => ({ current: { theme_mode: 'light' } as Record<string, unknown>, broken: false }));
const invoke = vi.hoisted(() => vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
  if (cmd === 'get_settings') {
    if (file.broken) throw 'Failed to parse settings: expected value at line 1 column 1';
    return { ...file.current };
  }
  if (cmd === 'save_settings') file.current = { ...(args?.settings as Record<string, unknown>) };
  return null;
}));
vi.mock('./backend', async (original) => ({ ...(await original<typeof import('./backend')>()), invokeCommand: invoke }));

afterEach(cleanup);

const wrapper = ({ children }: { children: ReactNode }) => <AppSettingsProvider>{children}</AppSettingsProvider>;

describe('saving settings', () => {
  it("saves from its own record: a save made at once waits for the load, and keeps another window's save", async () => {
    file.current = { theme_mode: 'light', analytics_enabled: true };
    const { result } = renderHook(() => useAppSettings(), { wrapper });
    // Saved before the load answered: the loaded keys are kept all the same.
    const early = result.current.saveSettings({ default_ai_target: 'agent:codex' });
    await act(async () => {
      await early;
    });
    expect(file.current).toEqual(expect.objectContaining({ theme_mode: 'light', analytics_enabled: true, default_ai_target: 'agent:codex' }));
    expect(result.current.dateDisplayFormat).toBe('friendly');
    // The other window saves its chat list; its record reaches this one.
    const chats = [{ id: 'c1', title: 'Plan', archived: false, target_id: null }];
    file.current = { ...file.current, ai_workspace_conversations: chats };
    act(() => window.__mockEmit?.('settings-saved', { from: 'ai-workspace', settings: { ...file.current } }));
    await act(async () => {
      await Promise.all([result.current.saveSettings({ theme_mode: 'dark' }), result.current.saveSettings((s) => ({ ui_language: s.theme_mode === 'dark' ? 'fr-FR' : 'de-DE' }))]);
    });
    expect(file.current).toMatchObject({ theme_mode: 'dark', ui_language: 'fr-FR', default_ai_target: 'agent:codex', ai_workspace_conversations: chats });
    expect(invoke.mock.calls.filter(([cmd]) => cmd === 'get_settings')).toHaveLength(1);
  });

  it('starts from defaults when the file cannot be read, and the first save replaces it', async () => {
    file.broken = true;
    file.current = {};
    try {
      const { result } = renderHook(() => useAppSettings(), { wrapper });
      await waitFor(() => expect(result.current.loaded).toBe(true));
      expect(result.current.settings).toEqual({});
      await act(async () => {
        await result.current.saveSettings({ telemetry_consent: false, crash_reporting_enabled: false, analytics_enabled: false, anonymous_id: null });
      });
      expect(file.current).toMatchObject({ telemetry_consent: false, analytics_enabled: false });
      expect(result.current.settings?.telemetry_consent).toBe(false);
    } finally {
      file.broken = false;
    }
  });

  it('normalises what it reads and writes, tells the lists when the ignore rule changes, and rejects a failed save', async () => {
    file.current = { release_channel: 'beta', theme_mode: 'blue', hide_gitignored_files: true, extra: 7 };
    const wrapper = ({ children }: { children: ReactNode }) => <AppSettingsProvider>{children}</AppSettingsProvider>;
    const { result } = renderHook(() => useAppSettings(), { wrapper });
    await waitFor(() => expect(result.current.loaded).toBe(true));
    expect(result.current.settings).toMatchObject({ release_channel: null, theme_mode: null, extra: 7, git_enabled: null });
    const changes: unknown[] = [];
    const onChange = (event: Event) => changes.push((event as CustomEvent).detail);
    window.addEventListener('velto:gitignored-visibility-changed', onChange);
    window.dispatchEvent(new CustomEvent('velto:toggle-gitignored-visibility'));
    await waitFor(() => expect(file.current.hide_gitignored_files).toBe(false));
    expect(changes).toEqual([{ hide: false }]);
    window.removeEventListener('velto:gitignored-visibility-changed', onChange);

    invoke.mockImplementationOnce(async () => {
      throw new Error('disk full');
    });
    await act(async () => {
      await expect(result.current.saveSettings({ extra: 8 })).rejects.toThrow('disk full');
    });
    expect(result.current.settings?.extra).toBe(7);
  });
});
