import { describe, expect, it } from 'vitest';
import { scrubPaths, scrubText } from './scrub';

describe('path scrubbing', () => {
  it.each([
    ['Failed to read /home/alice/Notes/a.md: gone', 'Failed to read <redacted-path>: gone'],
    ['open /home/élodie/Documents/x.md', 'open <redacted-path>'],
    ['in /home/ann smith/vault/notes now', 'in <redacted-path> now'],
    ['at ~/Velto/notes', 'at <redacted-path>'],
    ['at ~/Velto', 'at <redacted-path>'],
    ['file:///home/bob/x.md failed', '<redacted-path> failed'],
    ['C:\\Users\\Bob\\vault\\a.md missing', '<redacted-path> missing'],
    ['a ratio 1/2 and /single stay', 'a ratio 1/2 and /single stay'],
    ['HTTP 404 on /api', 'HTTP 404 on /api'],
  ])('%j', (input, expected) => {
    expect(scrubText(input)).toBe(expected);
  });

  it('cleans the message, every exception value and every breadcrumb', () => {
    const report = scrubPaths({
      message: 'see /home/a/b',
      exception: { values: [{ value: 'x /Users/c/d' }, null, {}] },
      breadcrumbs: [{ message: 'loaded /srv/v/n.md' }, { message: 42 }],
    });
    expect(report.message).toBe('see <redacted-path>');
    expect(report.exception.values[0]).toEqual({ value: 'x <redacted-path>' });
    expect(report.breadcrumbs[0].message).toBe('loaded <redacted-path>');
    expect(report.breadcrumbs[1].message).toBe(42);
  });
});
