import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook, waitFor } from '@testing-library/react';
import type { ReactNode } from 'react';
import { AppSettingsProvider, useAppSettings } from './appSettings';

// The settings file as two windows share it.
const file = vi.hoisted(() => ({ current: { theme_mode: 'light' } as Record<string, unknown> }));
const invoke = vi.hoisted(() => vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
  if (cmd === 'get_settings') return { ...file.current };
  if (cmd === 'save_settings') file.current = { ...(args?.settings as Record<string, unknown>) };
  return null;
}));
vi.mock('./backend', async (original) => ({ ...(await original<typeof import('./backend')>()), invokeCommand: invoke }));

afterEach(cleanup);

describe('saving settings', () => {
  it('keeps a key another window saved since this one loaded', async () => {
    const wrapper = ({ children }: { children: ReactNode }) => <AppSettingsProvider>{children}</AppSettingsProvider>;
    const { result } = renderHook(() => useAppSettings(), { wrapper });
    await waitFor(() => expect(result.current.settings).not.toBeNull());
    expect(result.current.dateDisplayFormat).toBe('friendly');
    // The other window writes its chat list after this one read the file.
    file.current = { ...file.current, ai_workspace_conversations: [{ id: 'c1', title: 'Plan', archived: false, target_id: null }] };
    await act(async () => {
      await Promise.all([
        result.current.saveSettings({ default_ai_target: 'agent:codex' }),
        result.current.saveSettings({ theme_mode: 'dark' }),
      ]);
    });
    expect(file.current).toMatchObject({
      theme_mode: 'dark',
      default_ai_target: 'agent:codex',
      ai_workspace_conversations: [{ id: 'c1', title: 'Plan', archived: false, target_id: null }],
    });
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

    invoke.mockImplementationOnce(async () => ({ ...file.current })).mockImplementationOnce(async () => {
      throw new Error('disk full');
    });
    await act(async () => {
      await expect(result.current.saveSettings({ extra: 8 })).rejects.toThrow('disk full');
    });
    expect(result.current.settings?.extra).toBe(7);
  });
});
