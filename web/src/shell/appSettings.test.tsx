import { describe, expect, it, vi } from 'vitest';
import { act, renderHook, waitFor } from '@testing-library/react';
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

describe('saving settings', () => {
  it('keeps a key another window saved since this one loaded', async () => {
    const wrapper = ({ children }: { children: ReactNode }) => <AppSettingsProvider>{children}</AppSettingsProvider>;
    const { result } = renderHook(() => useAppSettings(), { wrapper });
    await waitFor(() => expect(result.current.settings).not.toBeNull());
    // The other window writes its chat list after this one read the file.
    file.current = { ...file.current, ai_workspace_conversations: [{ id: 'c1', title: 'Plan', archived: false, target_id: null }] };
    await act(async () => {
      await Promise.all([
        result.current.saveSettings({ default_ai_target: 'agent:codex' }),
        result.current.saveSettings({ theme_mode: 'dark' }),
      ]);
    });
    expect(file.current).toEqual({
      theme_mode: 'dark',
      default_ai_target: 'agent:codex',
      ai_workspace_conversations: [{ id: 'c1', title: 'Plan', archived: false, target_id: null }],
    });
  });
});
