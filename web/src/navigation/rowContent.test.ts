import { describe, expect, it, vi } from 'vitest';
import { normalizeVaultEntry } from '../editor/normalize';
import { createTranslator } from '../i18n/translate';
import { relativeTimeLabel, rowMatches, type Chip } from './rowContent';
import { noteSummaryLine } from './VaultSearchPanel';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const ago = (seconds: number) => NOW / 1000 - seconds;

describe('note times and summaries in the interface language', () => {
  it.each([
    ['en', 30, 'just now'],
    ['en', 5 * 60, '5m ago'],
    ['en', 3 * 3600, '3h ago'],
    ['en', 2 * 86_400, '2d ago'],
    ['en', 9 * 86_400, 'Mar 1'],
    ['fr-FR', 30, "à l'instant"],
    ['fr-FR', 5 * 60, 'il y a 5 min'],
    ['fr-FR', 2 * 86_400, 'il y a 2 j'],
    ['fr-FR', 9 * 86_400, '1 mars'],
    ['de-DE', 9 * 86_400, '1. März'],
  ])('%s, %d s ago → %s', (locale, seconds, expected) => {
    expect(relativeTimeLabel(ago(seconds), createTranslator(locale), locale, NOW)).toBe(expected);
  });

  it('a search result summary has no English left in another language', () => {
    const entry = normalizeVaultEntry({ path: '/v/a.md', filename: 'a.md', title: 'A', modifiedAt: ago(7200), createdAt: ago(3 * 86_400), wordCount: 1204, outgoingLinks: ['b', 'c'] });
    expect(noteSummaryLine(entry, createTranslator('en'), 'en', NOW)).toBe('2h ago · Created 3d ago · 1,204 words · 2 links');
    expect(noteSummaryLine(entry, createTranslator('fr-FR'), 'fr-FR', NOW)).toBe('il y a 2 h · Créée il y a 3 j · 1\u202f204 mots · 2 liens');
    const empty = normalizeVaultEntry({ path: '/v/e.md', filename: 'e.md', title: 'E', modifiedAt: ago(10), createdAt: ago(10), wordCount: 0, outgoingLinks: ['b'] });
    expect(noteSummaryLine(empty, createTranslator('fr-FR'), 'fr-FR', NOW)).toBe("à l'instant · Vide · 1 lien");
  });
});

describe('a list search over a row', () => {
  const entry = normalizeVaultEntry({ path: '/v/w.md', filename: 'w.md', title: 'Weekly Review', snippet: 'Empty the inbox, plan the week.' });
  const chips: Chip[] = [{ kind: 'text', label: 'Alice@Example.com' }];

  it.each([
    ['weekly', true],
    ['inbox, plan', true],
    ['alice@example', true],
    ['review empty', false],
    ['bruno', false],
    ['', true],
  ])('"%s" → %s', (query, expected) => {
    expect(rowMatches(entry, () => chips, query)).toBe(expected);
  });

  it('reads the chips only for a row its title and snippet miss', () => {
    const read = vi.fn(() => chips);
    expect(rowMatches(entry, read, 'week')).toBe(true);
    expect(read).not.toHaveBeenCalled();
    expect(rowMatches(entry, read, 'example.com')).toBe(true);
    expect(read).toHaveBeenCalledTimes(1);
  });
});
