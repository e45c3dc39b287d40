import { afterEach, describe, expect, it, vi } from 'vitest';
import { Suspense } from 'react';
import { act, cleanup, render, screen } from '@testing-library/react';
import { readyLazy } from './readyLazy';

afterEach(cleanup);

function Screen({ name }: { name: string }) {
  return <p>screen {name}</p>;
}

describe('a lazy screen fetched ahead of its render', () => {
  it('draws in the render that asks for it, without its fallback, and loads once', async () => {
    const load = vi.fn(() => Promise.resolve({ default: Screen }));
    const { Component, preload } = readyLazy(load);
    await preload();
    const fallback = vi.fn(() => <p>waiting</p>);
    const Fallback = () => fallback();
    render(<Suspense fallback={<Fallback />}><Component name="welcome" /></Suspense>);
    // Drawn synchronously: nothing was awaited since render().
    expect(screen.getByText('screen welcome')).toBeTruthy();
    expect(fallback).not.toHaveBeenCalled();
    await preload();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('suspends when not fetched yet, and fetches again after a failure', async () => {
    const load = vi.fn()
      .mockReturnValueOnce(Promise.reject(new Error('offline')))
      .mockReturnValue(Promise.resolve({ default: Screen }));
    const { Component, preload } = readyLazy<{ name: string }>(load);
    await expect(preload()).rejects.toThrow('offline');
    render(<Suspense fallback={<p>waiting</p>}><Component name="flow" /></Suspense>);
    expect(screen.getByText('waiting')).toBeTruthy();
    await act(async () => {
      await Promise.resolve();
    });
    expect(await screen.findByText('screen flow')).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(2);
  });
});
