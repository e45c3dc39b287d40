import { afterEach, describe, expect, it, vi } from 'vitest';
import { Component, type ReactNode } from 'react';
import { cleanup, render, screen } from '@testing-library/react';
import { EditorRenderRecoveryBoundary } from './renderRecovery';

const reports = vi.hoisted(() => ({ events: [] as unknown[][], errors: [] as unknown[] }));
vi.mock('../shell/telemetry', () => ({ captureEvent: (...args: unknown[]) => reports.events.push(args) }));
vi.mock('../shell/errorReporting', async (original) => ({
  ...(await original<typeof import('../shell/errorReporting')>()),
  captureRenderError: (error: unknown) => reports.errors.push(error),
}));

afterEach(() => {
  cleanup();
  reports.events.length = 0;
  reports.errors.length = 0;
});

// What got past the recovery: the outer boundary shows its message.
class Outer extends Component<{ children: ReactNode }, { message: string | null }> {
  state = { message: null as string | null };
  static getDerivedStateFromError(error: Error) {
    return { message: error.message };
  }
  render() {
    return this.state.message === null ? this.props.children : <p data-testid="outer">{this.state.message}</p>;
  }
}

/** An editor view that throws MESSAGES[attempt] while it renders, else shows its attempt. */
function View({ attempt, failures }: { attempt: number; failures: (string | null)[] }) {
  const failure = failures[attempt];
  if (failure) throw new Error(failure);
  return <p data-testid="view">view {attempt}</p>;
}

function mount(failures: (string | null)[]) {
  vi.spyOn(console, 'error').mockImplementation(() => {});
  render(
    <Outer>
      <EditorRenderRecoveryBoundary>{(attempt) => <View key={attempt} attempt={attempt} failures={failures} />}</EditorRenderRecoveryBoundary>
    </Outer>,
  );
}

describe('the editor render recovery', () => {
  it('mounts a fresh view once after a block without id, reporting it and recording the recovery', () => {
    mount(["Block doesn't have id", null]);
    expect(screen.getByTestId('view').textContent).toBe('view 1');
    expect(reports.events).toEqual([['editor_render_recovered', { reason: 'block_missing_id', attempt: 1 }]]);
    expect(reports.errors).toHaveLength(1);
    expect((reports.errors[0] as Record<string, unknown>).__veltoRecovered).toBe(true);
  });

  it.each([
    ['a second block without id', ["Block doesn't have id", "Block doesn't have id"], "Block doesn't have id", 1],
    ['any other error', ['Cannot read properties of undefined', null], 'Cannot read properties of undefined', 0],
  ])('passes on %s', (_name, failures, message, recoveries) => {
    mount(failures);
    expect(screen.getByTestId('outer').textContent).toBe(message);
    expect(reports.events).toHaveLength(recoveries);
  });
});
