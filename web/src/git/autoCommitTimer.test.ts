import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { AutoCommitTimer, type AutoCommitInputs } from './autoCommitTimer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup(patch: Partial<AutoCommitInputs> = {}, answer: () => Promise<boolean> = async () => true) {
  const inputs: AutoCommitInputs = { enabled: true, idleThresholdSeconds: 90, inactiveThresholdSeconds: 30, isGitVault: true, hasPendingChanges: true, hasUnsavedChanges: false, ...patch };
  let active = true;
  const onCheckpoint = vi.fn(answer);
  const timer = new AutoCommitTimer({ inputs: () => inputs, onCheckpoint, windowActive: () => active });
  timer.sync();
  return { timer, inputs, onCheckpoint, leave: () => {
    active = false;
    timer.handleWindowStateChange();
  } };
}

describe('auto commit timer', () => {
  it('fires once after 90 s idle in the window', async () => {
    const s = setup();
    await vi.advanceTimersByTimeAsync(89_000);
    expect(s.onCheckpoint).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(s.onCheckpoint).toHaveBeenCalledWith('idle');
    await vi.advanceTimersByTimeAsync(120_000);
    expect(s.onCheckpoint).toHaveBeenCalledOnce();
    s.timer.stop();
  });

  it('leaving the window 40 s after the last edit commits at once', async () => {
    const s = setup();
    await vi.advanceTimersByTimeAsync(40_000);
    s.leave();
    await vi.advanceTimersByTimeAsync(0);
    expect(s.onCheckpoint).toHaveBeenCalledWith('inactive');
    s.timer.stop();
  });

  it.each([
    ['unsaved edits', { hasUnsavedChanges: true }],
    ['nothing pending', { hasPendingChanges: false }],
    ['no git', { isGitVault: false }],
    ['a conflict', { blocked: true }],
  ])('never fires with %s', async (_n, patch) => {
    const s = setup(patch);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(s.onCheckpoint).not.toHaveBeenCalled();
    s.timer.stop();
  });

  it('a checkpoint answering false is retried; new activity re-arms', async () => {
    let ok = false;
    const s = setup({}, async () => ok);
    await vi.advanceTimersByTimeAsync(91_000);
    expect(s.onCheckpoint.mock.calls.length).toBeGreaterThanOrEqual(2);
    ok = true;
    await vi.advanceTimersByTimeAsync(1_000);
    const n = s.onCheckpoint.mock.calls.length;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(s.onCheckpoint.mock.calls.length).toBe(n);
    s.timer.recordActivity();
    await vi.advanceTimersByTimeAsync(90_000);
    expect(s.onCheckpoint.mock.calls.length).toBe(n + 1);
    s.timer.stop();
  });
});
