import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { pendingItems, useSetupChecklist, type ChecklistFlags } from './setupChecklist';

afterEach(cleanup);
beforeEach(() => localStorage.clear());

const flags: ChecklistFlags = { onboardingCompleted: true, agentConnected: false, profilePublished: false };

describe('the setup checklist', () => {
  it('has no items before the onboarding and only the publishing item pending after it', () => {
    localStorage.setItem('velto:setup-checklist-dismissed:deploy_profile', '0');
    const before = renderHook(() => useSetupChecklist({ ...flags, onboardingCompleted: false }, vi.fn()));
    expect(before.result.current).toEqual([]);
    const after = renderHook(() => useSetupChecklist(flags, vi.fn()));
    expect(after.result.current.map((item) => item.id)).toEqual(['save_identity_key', 'deploy_profile', 'toggle_a2a', 'connect_cli', 'configure_payout']);
    expect(pendingItems(after.result.current).map((item) => item.id)).toEqual(['deploy_profile']);
    expect(pendingItems(renderHook(() => useSetupChecklist({ ...flags, profilePublished: true }, vi.fn())).result.current)).toEqual([]);
  });

  it('remembers a dismissal and reads another window\'s on focus', () => {
    const act1 = vi.fn();
    const hook = renderHook(() => useSetupChecklist(flags, act1));
    pendingItems(hook.result.current)[0].act();
    expect(act1).toHaveBeenCalledWith('deploy_profile');
    act(() => pendingItems(hook.result.current)[0].dismiss());
    expect(pendingItems(hook.result.current)).toEqual([]);
    expect(localStorage.getItem('velto:setup-checklist-dismissed:deploy_profile')).toBe('1');

    localStorage.clear();
    const other = renderHook(() => useSetupChecklist(flags, vi.fn()));
    expect(pendingItems(other.result.current)).toHaveLength(1);
    localStorage.setItem('velto:setup-checklist-dismissed:deploy_profile', '1');
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    expect(pendingItems(other.result.current)).toEqual([]);
  });
});
