import { describe, expect, it } from 'vitest';
import { displayVersion, DownloadProgress, releaseChannelFor } from './updateModel';

describe('update rules', () => {
  it.each([
    ['2026.06.03-alpha.4', 'Alpha 2026.6.3.4'],
    ['2026.06.03-stable.2', '2026.6.3'],
    ['2026.6.3+abc', '2026.6.3'],
    ['1.2', '1.2'],
    ['2026.6.3-beta.1', '2026.6.3-beta.1'],
  ])('shows %s as %s', (version, shown) => {
    expect(displayVersion(version)).toBe(shown);
  });

  it.each([
    [null, 'Alpha 2026.6.3.4', 'alpha'],
    [null, 'b42', null],
    [' Stable ', 'Alpha 2026.6.3.4', 'stable'],
    ['nightly', 'b42', null],
  ])('channel for setting %j and build %s is %j', (setting, build, channel) => {
    expect(releaseChannelFor(setting, build)).toBe(channel);
  });

  it('counts progress against the announced total, and stays at 0 without one', () => {
    const known = new DownloadProgress();
    expect([known.step({ event: 'Started', data: { contentLength: 200 } }), known.step({ event: 'Progress', data: { chunkLength: 50 } }),
      known.step({ event: 'Progress', data: { chunkLength: 500 } }), known.step({ event: 'Finished' })]).toEqual([0, 0.25, 1, 'done']);
    const unknown = new DownloadProgress();
    expect(unknown.step({ event: 'Progress', data: { chunkLength: 50 } })).toBe(0);
  });
});
