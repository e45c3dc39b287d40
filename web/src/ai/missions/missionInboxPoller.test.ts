import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MissionInboxPoller, POLL_INTERVAL_MS, type PollerCallbacks } from './missionInboxPoller';
import { createMissionNotifier, type NotificationService } from './missionNotifier';
import { createTranslator } from '../../i18n/translate';

describe('MissionInboxPoller', () => {
  let calls: string[];
  let answers: Array<() => Promise<unknown>>;
  let callbacks: PollerCallbacks & { ingested: number[]; activity: number[]; notices: string[] };

  beforeEach(() => {
    vi.useFakeTimers();
    calls = [];
    answers = [];
    callbacks = {
      ingested: [],
      activity: [],
      notices: [],
      poll: (vault) => {
        calls.push(vault);
        return (answers.shift() ?? (async () => ({ ingested: 0 })))();
      },
      onMissionsIngested: (n) => callbacks.ingested.push(n),
      onMissionCycleActivity: (n) => callbacks.activity.push(n),
      onFailureNotice: (e) => callbacks.notices.push(e),
    };
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('polls at once and every 30 s, and reports what came in', async () => {
    answers.push(async () => ({ ingested: 2, cycleUpdates: 1, cycleOpened: 1 }));
    const poller = new MissionInboxPoller(() => callbacks);
    poller.setVault('/v');
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['/v']);
    expect(callbacks.ingested).toEqual([2]);
    expect(callbacks.activity).toEqual([2]);
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(calls).toHaveLength(2);
    expect(poller.getState().ingestedSinceMount).toBe(2);
    poller.stop();
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 3);
    expect(calls).toHaveLength(2);
  });

  it('skips a tick while a poll runs, and starts a new vault as soon as the running poll ends', async () => {
    let finish: (value: unknown) => void = () => undefined;
    answers.push(() => new Promise((resolve) => (finish = resolve)));
    const poller = new MissionInboxPoller(() => callbacks);
    poller.setVault('/a');
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 2);
    expect(calls).toEqual(['/a']);
    poller.setVault('/b');
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['/a']);
    finish({ ingested: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual(['/a', '/b']);
    poller.stop();
  });

  it('toasts once after three counted failures, and a success clears the state', async () => {
    const fail = (text: string) => async () => {
      throw text;
    };
    answers.push(fail('A2A transport error: refused'), fail('A2A not configured: no credentials'), fail('Vault path does not exist: /v'),
      fail('A2A transport error: refused'), fail('A2A relay returned 401: bad key'), fail('A2A relay returned 401: bad key'));
    const poller = new MissionInboxPoller(() => callbacks);
    poller.setVault('/v');
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS * 5);
    expect(callbacks.notices).toEqual(['A2A relay returned 401: bad key']);
    expect(poller.getState().failingError).toBe('A2A relay returned 401: bad key');
    await vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS);
    expect(callbacks.notices).toHaveLength(1);
    expect(poller.getState()).toMatchObject({ failures: 0, failingError: null });
    poller.stop();
  });
});

describe('missionNotifier', () => {
  const t = createTranslator('en');
  function service(granted: boolean, answer = 'denied') {
    const s = {
      sent: [] as Array<[string, string]>,
      asked: 0,
      isPermissionGranted: async () => granted,
      requestPermission: async () => {
        s.asked += 1;
        return answer;
      },
      notify: async (title: string, body: string) => {
        s.sent.push([title, body]);
      },
    } satisfies NotificationService & { sent: Array<[string, string]>; asked: number };
    return s;
  }

  it('sends plural texts, nothing for zero', async () => {
    const s = service(true);
    const notifier = createMissionNotifier(() => s);
    await notifier.missionsIngested(2, t);
    await notifier.missionsIngested(1, t);
    await notifier.cycleActivity(2, t);
    await notifier.cycleActivity(0, t);
    expect(s.sent).toEqual([
      ['New mission', '2 new missions ready'],
      ['New mission', '1 new mission ready'],
      ['Mission activity', '2 client updates received'],
    ]);
  });

  it('asks once when declined and sends nothing', async () => {
    const s = service(false, 'denied');
    const notifier = createMissionNotifier(() => s);
    await notifier.missionsIngested(1, t);
    await notifier.missionsIngested(1, t);
    expect(s.asked).toBe(1);
    expect(s.sent).toEqual([]);
    const none = createMissionNotifier(() => null);
    expect(await none.permission()).toBe(false);
  });
});
