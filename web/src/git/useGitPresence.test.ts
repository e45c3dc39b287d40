import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { useGitPresence } from './useGitPresence';
import { shouldShowInitPrompt } from './maintenance';

/** is_git_repo answered by hand: each call waits until the test settles it. */
function askedByHand() {
  const calls: { vault: string; answer(value: unknown): void; fail(): void }[] = [];
  const ask = (vault: string) => new Promise<unknown>((resolve, reject) => {
    calls.push({ vault, answer: resolve, fail: () => reject(new Error('no answer')) });
  });
  return { ask, calls };
}

function renderPresence(first: string | null, ask: (vault: string) => Promise<unknown>) {
  // Every render is kept: a single render that shows one vault with another's answer is
  // enough to open the init prompt for a repository.
  const seen: [string | null, string][] = [];
  const hook = renderHook(({ vault }) => {
    const state = useGitPresence(vault, ask);
    seen.push([vault, state.presence]);
    return state;
  }, { initialProps: { vault: first } });
  return { ...hook, seen };
}

const promptFor = (vault: string, presence: 'checking' | 'ready' | 'missing') =>
  shouldShowInitPrompt({ gitEnabled: true, presence, vaultPath: vault, dismissedVault: null, preference: 'prompt' });

describe('useGitPresence', () => {
  it('never renders a repository shown after a plain folder with the folder\'s answer', async () => {
    const { ask, calls } = askedByHand();
    const { rerender, result, seen } = renderPresence('/plain', ask);
    await act(async () => calls[0].answer(false));
    expect(result.current.presence).toBe('missing');
    expect(promptFor('/plain', result.current.presence)).toBe(true);

    seen.length = 0;
    rerender({ vault: '/repo' });
    expect(seen.every(([vault, presence]) => vault === '/repo' && presence === 'checking')).toBe(true);
    // The plain folder's question is still open when the repository's is asked.
    await act(async () => calls[1].answer(true));
    expect(result.current.presence).toBe('ready');
    expect(seen.some(([vault, presence]) => promptFor(vault!, presence as 'missing'))).toBe(false);
  });

  it('drops an answer for a vault no longer shown, and asks again for a vault shown again', async () => {
    const { ask, calls } = askedByHand();
    const { rerender, result } = renderPresence('/a', ask);
    rerender({ vault: '/b' });
    await act(async () => calls[0].answer(false)); // /a's late answer
    expect(result.current.presence).toBe('checking');
    await act(async () => calls[1].answer(true));
    expect(result.current.presence).toBe('ready');

    rerender({ vault: '/a' });
    expect(result.current.presence).toBe('checking');
    expect(calls.map((c) => c.vault)).toEqual(['/a', '/b', '/a']);
    await act(async () => calls[2].answer(false));
    expect(result.current.presence).toBe('missing');
  });

  it('counts a failed check as a repository, reads no vault as checking, and marks an initialised vault ready', async () => {
    const { ask, calls } = askedByHand();
    const { rerender, result } = renderPresence(null, ask);
    expect(result.current.presence).toBe('checking');
    expect(calls).toHaveLength(0);

    rerender({ vault: '/broken' });
    await act(async () => calls[0].fail());
    expect(result.current.presence).toBe('ready');

    rerender({ vault: '/plain' });
    await act(async () => calls[1].answer(false));
    act(() => result.current.markReady('/plain'));
    expect(result.current.presence).toBe('ready');
  });
});
