import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { checkEmail, mailtoUrl, PENDING_INVITE_KEY, storePendingInvite, takePendingInvite } from './invites';
import { InviteLinks, ONBOARDING_COMPLETED_KEY, type InviteHost } from './inviteLinks';
import { formatSupervisedDuration } from './format';
import { searchServices, serviceUrl } from './expertCatalog';

describe('checkEmail', () => {
  it.each([
    ['', 'missing'],
    ['   ', 'missing'],
    ['ada@example.com', 'ok'],
    [' ada@example.com ', 'ok'],
    ['ada@localhost', 'invalid'],
    ['ada example@x.com', 'invalid'],
    ['a@b@c.com', 'invalid'],
    [`${'a'.repeat(250)}@x.com`, 'invalid'],
  ])('%j → %s', (email, expected) => {
    expect(checkEmail(email)).toBe(expected);
  });
});

it('mailto text percent-encodes spaces and line breaks', () => {
  expect(mailtoUrl('ada@example.com', 'A brief for you', 'Hi Ada,\n\nLine two & more')).toBe(
    'mailto:ada%40example.com?subject=A%20brief%20for%20you&body=Hi%20Ada%2C%0D%0A%0D%0ALine%20two%20%26%20more',
  );
});

it.each([[0, '<1m'], [29, '<1m'], [59, '1m'], [1500, '25m'], [3600, '1h'], [5400, '1h 30m']])('formatSupervisedDuration(%i) = %s', (seconds, text) => {
  expect(formatSupervisedDuration(seconds)).toBe(text);
});

describe('find-expert search', () => {
  it.each([
    ['', ['cadrage-architecture', 'audit-architecture-express', 'revue-code-critique']],
    ['  CODE ', ['revue-code-critique']],
    ['audit', ['cadrage-architecture', 'audit-architecture-express']],
    ['camille', ['cadrage-architecture', 'audit-architecture-express', 'revue-code-critique']],
    ['nothing like this', []],
  ])('%j', (query, slugs) => {
    expect(searchServices(query).map((s) => s.slug)).toEqual(slugs);
  });
  it('builds the service page address', () => {
    expect(serviceUrl('https://host.example//', 'revue-code-critique', 'abcd')).toBe('https://host.example/a/abcd/revue-code-critique');
  });
});

describe('pending invite storage', () => {
  beforeEach(() => localStorage.clear());
  it('keeps trimmed token and key with the attempts, and reads each invite once', () => {
    storePendingInvite(' tok ', ' key ', 1);
    expect(takePendingInvite()).toEqual({ token: 'tok', key: 'key', attempts: 1 });
    expect(takePendingInvite()).toBeNull();
    storePendingInvite('tok', '  ');
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBeNull();
    localStorage.setItem(PENDING_INVITE_KEY, '{not json');
    expect(takePendingInvite()).toBeNull();
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBeNull();
  });
});

describe('invite links', () => {
  let toasts: string[];
  let resolveToken: ReturnType<typeof vi.fn<InviteHost['resolveToken']>>;
  let openResolved: ReturnType<typeof vi.fn<InviteHost['openResolved']>>;
  const host = (): InviteHost => ({ resolveToken, openResolved, openMission: async (id) => id === 'known', toast: (text) => toasts.push(text) });
  const links = () => {
    const l = new InviteLinks();
    l.setFallbackToast((text) => toasts.push(text));
    return l;
  };
  const flush = async () => {
    await vi.runAllTimersAsync();
  };

  beforeEach(() => {
    vi.useFakeTimers();
    localStorage.clear();
    toasts = [];
    resolveToken = vi.fn<InviteHost['resolveToken']>();
    openResolved = vi.fn<InviteHost['openResolved']>(async () => undefined);
  });
  afterEach(() => vi.useRealTimers());

  it('asks first; Cancel drops the link and an accepted token is not asked again', async () => {
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, '1');
    resolveToken.mockResolvedValue({ path: '/v/Inbox/m.md', alreadyExisted: false });
    const l = links();
    l.setHost(host());
    const first = l.openLink({ token: 't1', key: 'k' });
    expect(l.asking()).toBe(true);
    l.answer(false);
    await first;
    expect(resolveToken).not.toHaveBeenCalled();
    const second = l.openLink({ token: 't1', key: 'k' });
    l.answer(true);
    await second;
    await l.openLink({ token: 't1', key: 'k' });
    expect(l.asking()).toBe(false);
    expect(resolveToken).toHaveBeenCalledTimes(2);
    expect(toasts).toEqual(['invite.toast.receivedMission', 'invite.toast.receivedMission']);
  });

  it('queues an accepted invite until onboarding is done, then resolves it', async () => {
    resolveToken.mockResolvedValue({ path: '/v/m.md', alreadyExisted: true });
    const l = links();
    const opened = l.openLink({ token: 't', key: 'k' });
    l.answer(true);
    await opened;
    expect(toasts).toEqual(['invite.toast.queued']);
    l.setHost(host());
    await flush();
    expect(resolveToken).not.toHaveBeenCalled();
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, '1');
    l.retryPending();
    await flush();
    expect(resolveToken).toHaveBeenCalledWith('t', 'k');
    expect(openResolved).toHaveBeenCalled();
    expect(toasts.at(-1)).toBe('invite.toast.openedMission');
  });

  it.each([
    ['transport failures: three attempts in all', 'invite resolve failed: connection refused', 3],
    ['relay 5xx: three attempts in all', 'invite relay returned 503: busy', 3],
    ['an integrity failure is dropped at once', 'invalid invite key payload: bad tag', 1],
    ['a relay 4xx is dropped at once', 'invite relay returned 404: gone', 1],
  ])('%s', async (_name, error, calls) => {
    localStorage.setItem(ONBOARDING_COMPLETED_KEY, '1');
    resolveToken.mockRejectedValue(error);
    const l = links();
    l.setHost(host());
    const opened = l.openLink({ token: 't', key: 'k' });
    l.answer(true);
    await opened;
    // Each start of the window retries what is stored.
    for (let start = 0; start < 5; start += 1) {
      l.setHost(host());
      await flush();
    }
    expect(resolveToken).toHaveBeenCalledTimes(calls);
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBeNull();
    expect(toasts.at(-1)).toBe('missions.invite.invalid');
    expect(toasts.filter((t) => t === 'invite.toast.resolveFailed')).toHaveLength(calls - 1);
  });

  it('drops a link without key, and opens a mission link by id', async () => {
    const l = links();
    l.setHost(host());
    const opened = l.openLink({ token: 't', key: null });
    l.answer(true);
    await opened;
    await l.openLink({ missionId: 'known' });
    await l.openLink({ missionId: 'other' });
    expect(toasts).toEqual(['missions.invite.invalid', 'invite.toast.openedMission', 'invite.toast.opened']);
    expect(localStorage.getItem(PENDING_INVITE_KEY)).toBeNull();
  });
});
