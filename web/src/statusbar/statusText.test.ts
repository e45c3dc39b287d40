import { afterEach, describe, expect, it, vi } from 'vitest';
import { createTranslator } from '../i18n/translate';
import { isCompactWidth, profileUrl, shortAddress, syncLabel } from './statusText';

const t = createTranslator('en');
afterEach(() => vi.useRealTimers());

describe('status bar texts', () => {
  it('reads the last sync relative to now, and advances with the clock', () => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-06-03T10:00:00Z'));
    const last = Date.now() - 59_000;
    expect(syncLabel('idle', last, Date.now(), t)).toBe('Synced just now');
    vi.advanceTimersByTime(91_000);
    expect(syncLabel('idle', last, Date.now(), t)).toBe(t('status.sync.minutesAgo', { minutes: 2 }));
    expect(syncLabel('idle', null, Date.now(), t)).toBe(t('status.sync.notSynced'));
    expect(syncLabel('pull_required', last, Date.now(), t)).toBe(t('status.sync.pullRequired'));
  });

  it('shortens addresses, builds the profile address, and goes compact at 1,000 px', () => {
    expect([shortAddress('abcdefgh'), shortAddress('abcdefghi')]).toEqual(['abcdefgh', 'abcdefgh…']);
    expect(profileUrl('https://velto.example/', 'ann@x')).toBe('https://velto.example/a/ann%40x');
    expect([isCompactWidth(1000), isCompactWidth(1001)]).toEqual([true, false]);
  });
});
