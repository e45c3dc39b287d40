import { afterEach, describe, expect, it, vi } from 'vitest';
import { launchRoute, type LaunchRoute } from './launchLinks';

// A route written as the host's event and payload, so the table reads like the host's own.
const delivered = (url: string) => {
  const r: LaunchRoute | null = launchRoute(url);
  if (!r) return '';
  if (r.kind === 'mission') return `velto://open-mission ${JSON.stringify(r.missionId)}`;
  if (r.kind === 'findExpert') return `velto://open-find-expert ${JSON.stringify(r.query)}`;
  return `velto://open-invite ${JSON.stringify(r.invite)}`;
};

describe('launchRoute reads a launch URL as the host routes it', () => {
  it.each([
    ['velto://mission/msn_abc123', 'velto://open-mission "msn_abc123"'],
    ['velto:mission/msn_abc123', 'velto://open-mission "msn_abc123"'],
    ['velto:///mission/msn_abc123/', 'velto://open-mission "msn_abc123"'],
    ['velto://mission/msn_abc123?x=1', 'velto://open-mission "msn_abc123"'],
    ['velto://mission/', ''],
    ['velto://mission/abc123', ''],
    ['velto://mission/msn_a', ''],
    ['velto://mission/msn_abc%2F..%2Fx', ''],
    ['velto://find', 'velto://open-find-expert null'],
    ['velto://find-expert?q=copy+editor', 'velto://open-find-expert "copy editor"'],
    ['velto://find-expert?q=copy%20editor', 'velto://open-find-expert "copy editor"'],
    ['velto://find-expert?q=a%2Bb', 'velto://open-find-expert "a%2Bb"'],
    ['velto://find-expert?q=&q=go', 'velto://open-find-expert "go"'],
    ['velto://open-find-expert?q=x', ''],
    ['velto://Find', ''],
    ['other://mission/x', ''],
    ['velto://invite', 'velto://open-invite {"token":null,"missionId":null,"key":null}'],
    ['velto://invite/tok_1?missionId=msn_abc123&key=k-9&token=other', 'velto://open-invite {"token":"tok_1","missionId":"msn_abc123","key":"k-9"}'],
    ['velto://invite?token=t1&missionId=&mission_id=msn_second', 'velto://open-invite {"token":"t1","missionId":"msn_second","key":null}'],
    ['velto://invite/..%2F..%2Fadmin?key=abc', 'velto://open-invite {"token":null,"missionId":null,"key":"abc"}'],
    ['velto://invite?token=a/b&missionId=bad&key=k%22', 'velto://open-invite {"token":null,"missionId":null,"key":null}'],
  ])('%s', (url, out) => {
    expect(delivered(url)).toBe(out);
  });

  it('cuts a long search at 512 bytes, dropping the character the cut ends in', () => {
    expect(delivered(`velto://find?q=${'x'.repeat(2000)}`)).toBe(`velto://open-find-expert "${'x'.repeat(512)}"`);
    // 511 ASCII bytes and a two-byte letter across the cut: the letter goes.
    const route = launchRoute(`velto://find?q=${'x'.repeat(511)}éé`);
    expect(route).toEqual({ kind: 'findExpert', query: 'x'.repeat(511) });
  });
});

describe('launchRoutesOnce', () => {
  afterEach(() => {
    delete (window as { __VELTO__?: unknown }).__VELTO__;
    sessionStorage.clear();
    vi.resetModules();
  });

  it('routes the links of a cold start once, and none after a reload of the page', async () => {
    const invoke = vi.fn(async () => ['velto://invite/tok_1?key=k1', 'not-a-link', 'velto://mission/msn_abc123']);
    (window as { __VELTO__?: unknown }).__VELTO__ = { invoke, listen: () => () => undefined, window: { label: 'main' } };
    const first = await import('./launchLinks');
    const routes = await first.launchRoutesOnce();
    expect(invoke).toHaveBeenCalledWith('plugin:deep-link|get_current', {});
    expect(routes.splice(0)).toEqual([
      { kind: 'invite', invite: { token: 'tok_1', missionId: null, key: 'k1' } },
      { kind: 'mission', missionId: 'msn_abc123' },
    ]);
    // A remount finds the list already routed.
    expect(await first.launchRoutesOnce()).toEqual([]);
    // A reload (a fresh module, the same page session) does not ask the host again.
    vi.resetModules();
    const reloaded = await import('./launchLinks');
    expect(await reloaded.launchRoutesOnce()).toEqual([]);
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
