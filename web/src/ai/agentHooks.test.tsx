import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, renderHook } from '@testing-library/react';
import { useAgentsPromptGate } from './agentHooks';

describe('useAgentsPromptGate', () => {
  beforeEach(() => localStorage.clear());
  afterEach(() => vi.restoreAllMocks());

  it('shows once the vault is ready, not over the MCP dialog, and never after continuing', () => {
    const { result, rerender } = renderHook(({ ready, mcp }) => useAgentsPromptGate(ready, mcp), { initialProps: { ready: false, mcp: false } });
    expect(result.current.showPrompt).toBe(false);
    rerender({ ready: true, mcp: true });
    expect(result.current.showPrompt).toBe(false);
    rerender({ ready: true, mcp: false });
    expect(result.current.showPrompt).toBe(true);
    act(() => result.current.dismiss());
    expect(result.current.showPrompt).toBe(false);
    expect(localStorage.getItem('velto:ai-agents-onboarding-dismissed')).toBe('1');
    expect(localStorage.getItem('velto:claude-code-onboarding-dismissed')).toBe('1');
  });

  it('a storage that refuses the flags still lets the screen go', () => {
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => { throw new Error('quota'); });
    const { result } = renderHook(() => useAgentsPromptGate(true));
    expect(result.current.showPrompt).toBe(true);
    act(() => result.current.dismiss());
    expect(result.current.showPrompt).toBe(false);
  });
});
