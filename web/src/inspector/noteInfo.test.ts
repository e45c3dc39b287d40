import { describe, expect, it } from 'vitest';
import { commitAge, formatFileSize, formatInfoDate } from './noteInfo';

describe('note information', () => {
  it.each([[0, '0 B'], [1023, '1023 B'], [1024, '1.0 KB'], [1536, '1.5 KB'], [1_572_864, '1.5 MB']])('%d bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  it('writes dates in the interface language, "—" without one', () => {
    const seconds = Date.UTC(2026, 2, 5, 12) / 1000;
    expect(formatInfoDate(seconds, 'en')).toBe('Mar 5, 2026');
    expect(formatInfoDate(seconds, 'de-DE')).toBe('5. März 2026');
    expect(formatInfoDate(null, 'en')).toBe('—');
  });

  it.each([
    [0.5, 'inspector.history.today', 0],
    [1.2, 'inspector.history.yesterday', 1],
    [29.9, 'inspector.history.daysAgo', 29],
    [30, 'inspector.history.monthAgo', 1],
    [95, 'inspector.history.monthsAgo', 3],
  ])('a commit %d days old', (days, key, count) => {
    const now = Date.UTC(2026, 5, 1);
    expect(commitAge(now / 1000 - days * 86_400, now)).toEqual({ key, count });
  });
});
