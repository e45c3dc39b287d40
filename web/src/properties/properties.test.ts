import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  NAMED_COLOR_COUNT, canonicalKey, clearDisplayModeOverride, detectPropertyKind, effectiveDisplayMode,
  findCollidingProperties, formatDateForDisplay, frontmatterState, getDisplayModeOverrides, hashAccent,
  hrefForDisplay, isColorKey, isColorValue, isSystemKey, keyToWrite, looksLikeDate, missionAwareStatusLabel,
  normalizeHexColor, normalizeWebUrl, openExternalUrl, parseDateValue, parseFrontmatterLight, readFrontmatterBlock,
  resetOverridesFromStorage, sameKey, setDisplayModeOverride, setStatusColorOverride, setTagColorOverride,
  statusAccent, statusAccentOrFallback, statusLabel, tagAccent, toIsoDateText, typeAccentColor, typeAccentLightColor,
} from '.';
import { getVaultUiConfig, loadVaultUiConfig, resetVaultUiConfig } from '../inspector/vaultUiConfig';

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem('velto:config-migrated-to-vault', '1');
  resetVaultUiConfig();
});

describe('frontmatter keys', () => {
  it.each([
    ['Is A', 'type'], ['Sidebar Label', '_sidebar_label'], ['Due Date', 'due_date'], ['  ICON ', '_icon'], ['belongs to', 'belongs_to'],
  ])('canonicalKey(%j) is %j', (key, canonical) => {
    expect(canonicalKey(key)).toBe(canonical);
  });

  it.each([['icon', true], ['_custom', true], ['status', false], ['Sort', true]])('isSystemKey(%j) is %j', (key, expected) => {
    expect(isSystemKey(key)).toBe(expected);
  });

  it('writes the type and system keys in their canonical spelling, others as given', () => {
    expect([keyToWrite('is a'), keyToWrite('Order'), keyToWrite('Due Date')]).toEqual(['type', '_order', 'Due Date']);
    expect(sameKey('Is_A', 'type')).toBe(true);
  });
});

describe('light frontmatter reader', () => {
  const note = (lines: string[], body = 'Body\n') => `---\n${lines.join('\n')}\n---\n${body}`;

  it('reads lists, numbers, quoted texts and inline lists', () => {
    const text = note(['tags:', '  - a', '  - "b"', 'n: 3', 'q: "3"', 'one:', '  - only', 'flag: Yes', 'inline: [x, "y"]', 'empty:', 'link: "[[Alpha]]"', 'body: |']);
    expect(parseFrontmatterLight(text)).toEqual({ tags: ['a', 'b'], n: 3, q: '3', one: 'only', flag: true, inline: ['x', 'y'], empty: '', link: '[[Alpha]]' });
  });

  it('keeps one entry per key under the spelling seen last, and reports the collision', () => {
    const text = note(['Status: Draft', 'title: T', 'status: Done', '  nested: x']);
    expect(parseFrontmatterLight(text)).toMatchObject({ status: 'Done' });
    expect(parseFrontmatterLight(text)).not.toHaveProperty('Status');
    expect(findCollidingProperties(text)).toEqual({ collidingProperties: [{ key: 'status', labels: ['Status', 'status'] }] });
    expect(findCollidingProperties(note(['a: 1', 'b: 2'])).collidingProperties).toEqual([]);
  });

  it.each([
    ['', 'none'],
    ['no block', 'none'],
    ['---\ntitle: T\nnever closed', 'none'],
    ['---\n---\n', 'empty'],
    ['---\r\n  \r\n---\r\n', 'empty'],
    ['---\ntitle: T\n---', 'valid'],
    ['---\n- just a list\n---\n', 'invalid'],
  ])('frontmatterState(%j) is %s', (text, state) => {
    expect(frontmatterState(text)).toBe(state);
  });

  it('ends the block at the first line that is exactly ---', () => {
    expect(readFrontmatterBlock('---\na: ---x\n---\nrest\n---\n')).toBe('a: ---x');
  });
});

describe('kind detection', () => {
  it.each([
    ['price', 12, 'money'], ['count', 12, 'number'], ['tags', 'a', 'tags'], ['owner', 'Ann', 'person'],
    ['state', 'In progress', 'status'], ['deadline', 'done', 'text'], ['when', '2026-02-30', 'date'],
    ['bg', 'red', 'text'], ['color', 'red', 'color'], ['x', '#abc', 'color'], ['site', 'example.org', 'url'],
    ['icon', 'rocket', 'text'], ['links', ['a', 'b'], 'text'], ['budget_total', 5, 'money'], ['weekend', 'Active', 'text'],
    ['done', true, 'boolean'], ['anything', null, 'text'], ['when', '1/5/24', 'date'],
  ])('%s = %j is %s', (key, value, kind) => {
    expect(detectPropertyKind(key, value)).toBe(kind);
  });

  it('applies an override to its exact spelling only and stores it in the vault record', () => {
    loadVaultUiConfig('/v');
    setDisplayModeOverride('Price', 'text');
    expect(effectiveDisplayMode('Price', 3)).toBe('text');
    expect(effectiveDisplayMode('price', 3)).toBe('money');
    expect(getVaultUiConfig().property_display_modes).toEqual({ Price: 'text' });
    clearDisplayModeOverride('Price');
    expect(getVaultUiConfig().property_display_modes).toBeNull();
    expect(JSON.parse(localStorage.getItem('velto:vault-config:/v')!).property_display_modes).toBeNull();
  });

  it('reads the legacy key until a vault record arrives; unreadable JSON reads as empty', () => {
    localStorage.setItem('velto:display-mode-overrides', JSON.stringify({ due: 'date' }));
    resetOverridesFromStorage();
    expect(getDisplayModeOverrides()).toEqual({ due: 'date' });
    localStorage.setItem('velto:display-mode-overrides', '{oops');
    resetOverridesFromStorage();
    expect(getDisplayModeOverrides()).toEqual({});
  });
});

describe('value tests', () => {
  it.each([
    ['#abc', true], ['#AABBCC', true], ['#aabbccdd', true], ['#abcd', false], ['rgb(1, 2, 3)', true],
    ['rgba( 255 ,0,0 , .5 )', true], ['rgba(1,2,3,1.5)', false], ['RGB(1,2,3)', false], ['hsl(120, 50%, 40%)', true],
    ['hsla(120,50%,40%,0)', true], ['hsl(120, 50, 40)', false], ['RebeccaPurple', true], ['transparent', false],
    ['currentcolor', false], ['  ', false],
  ])('isColorValue(%j) is %j', (text, expected) => {
    expect(isColorValue(text)).toBe(expected);
  });

  it('knows the 148 named colours and the colour keys', () => {
    expect(NAMED_COLOR_COUNT).toBe(148);
    expect(['color', 'text-color', 'bg_color', 'Colour_scheme', 'accentLine', 'tint'].every(isColorKey)).toBe(true);
    expect(['colorful', 'bg'].some(isColorKey)).toBe(false);
  });

  it.each([
    ['#AABBCC', '#aabbcc'], ['#abc', '#aabbcc'], ['#AABBCCDD', '#aabbcc'], ['red', undefined],
  ])('normalizeHexColor(%j) is %j (no off-screen canvas here)', (text, expected) => {
    expect(normalizeHexColor(text)).toBe(expected);
  });

  it.each([
    ['example.org', 'https://example.org'], ['HTTP://x.y/z', 'HTTP://x.y/z'], ['my-site.co.uk/a?b', 'https://my-site.co.uk/a?b'],
    [' https://a.b ', 'https://a.b'], ['a b.com', undefined], ['ftp://x.org', undefined], ['localhost', undefined],
    ['-bad.com', undefined], ['javascript:alert(1)', undefined], ['', undefined],
  ])('normalizeWebUrl(%j) is %j', (text, expected) => {
    expect(normalizeWebUrl(text)).toBe(expected);
  });

  it('builds a display address for any text', () => {
    expect([hrefForDisplay('example.org'), hrefForDisplay('http://x'), hrefForDisplay('notes')]).toEqual(['https://example.org', 'http://x', 'https://notes']);
  });

  it.each([
    ['2026-01-05', 'Jan 5, 2026', '2026-01-05'], ['2026-01-05T10:30 later', 'Jan 5, 2026', '2026-01-05'],
    ['1/5/2026', 'Jan 5, 2026', '1/5/2026'], ['2/29/2023', '2/29/2023', '2/29/2023'], ['1/5/24', '1/5/24', '1/5/24'],
    ['2026-02-30', '2026-02-30', '2026-02-30'], ['soon', 'soon', 'soon'],
  ])('%j shows as %j and as ISO %j', (text, shown, iso) => {
    expect(formatDateForDisplay(text)).toBe(shown);
    expect(toIsoDateText(text)).toBe(iso);
  });

  it('parses to local midnight and tells date-like texts without the calendar check', () => {
    const date = parseDateValue('2026-03-04T23:59')!;
    expect([date.getFullYear(), date.getMonth(), date.getDate(), date.getHours()]).toEqual([2026, 2, 4, 0]);
    expect([looksLikeDate('1/5/24'), looksLikeDate('2026-02-30'), looksLikeDate('1/5/24x')]).toEqual([true, true, false]);
  });
});

describe('openExternalUrl', () => {
  let open: ReturnType<typeof vi.fn>;
  let assign: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    open = vi.fn();
    assign = vi.fn();
    vi.stubGlobal('open', open);
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, assign } as Location);
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it('opens web addresses in a new tab and the others in place; refuses everything else', () => {
    openExternalUrl(' https://example.org/a ');
    openExternalUrl('MAILTO:ann@example.org');
    for (const bad of ['javascript:alert(1)', 'file:///etc/passwd', 'https://a b', 'example.org', 'data:text/html,x']) openExternalUrl(bad);
    expect(open).toHaveBeenCalledExactlyOnceWith('https://example.org/a', '_blank', 'noopener,noreferrer');
    expect(assign).toHaveBeenCalledExactlyOnceWith('MAILTO:ann@example.org');
  });
});

describe('colours and labels', () => {
  it('colours types from a palette key, a CSS colour, the built-in table or the fallback', () => {
    expect([typeAccentColor('Note', 'Teal'), typeAccentColor('Note', '#123456'), typeAccentColor('Project', 'nonsense'), typeAccentColor('Recipe')])
      .toEqual(['var(--accent-teal)', '#123456', 'var(--accent-red)', 'var(--muted-foreground)']);
    expect([typeAccentLightColor('Note', 'teal'), typeAccentLightColor('Note', '#123456'), typeAccentLightColor('Type'), typeAccentLightColor(null)])
      .toEqual(['var(--accent-teal-light)', 'color-mix(in srgb, #123456 14%, transparent)', 'var(--accent-blue-light)', 'var(--muted)']);
  });

  it('hashes a tag to a stable colour; a palette override wins, another falls back', () => {
    // h = ((0*31 + 97)*31 + 98) = 3105; 3105 mod 9 = 0 (red).
    expect(hashAccent('ab')).toEqual({ background: 'var(--accent-red-light)', text: 'var(--accent-red)' });
    expect(hashAccent('a long tag with ünïcode')).toEqual(hashAccent('a long tag with ünïcode'));
    loadVaultUiConfig('/v');
    setTagColorOverride('ab', 'green');
    expect(tagAccent('ab').text).toBe('var(--accent-green)');
    expect(getVaultUiConfig().tag_colors).toEqual({ ab: 'green' });
    setTagColorOverride('ab', 'chartreuse');
    expect(tagAccent('ab')).toEqual(hashAccent('ab'));
    setTagColorOverride('ab', null);
    expect(getVaultUiConfig().tag_colors).toBeNull();
  });

  it('colours statuses by override, exact text, then lower-case text', () => {
    expect(statusAccent('Done')?.text).toBe('var(--accent-blue)');
    expect(statusAccent('DRAFT')?.text).toBe('var(--muted-foreground)');
    expect(statusAccent('Draft')?.text).toBe('var(--accent-yellow)');
    expect(statusAccent('whatever')).toBeUndefined();
    expect(statusAccentOrFallback('whatever')).toEqual({ background: 'var(--accent-blue-light)', text: 'var(--muted-foreground)' });
    setStatusColorOverride('Done', 'pink');
    expect(statusAccent('Done')?.text).toBe('var(--accent-pink)');
  });

  it('labels suggested and mission statuses in the locale', () => {
    expect([statusLabel('In progress', 'en'), statusLabel('Custom', 'fr-FR'), missionAwareStatusLabel('in_review', 'en'), missionAwareStatusLabel('Draft', 'en')])
      .toEqual(['In progress', 'Custom', 'In progress', 'Draft']);
    expect(statusLabel('Done', 'fr-FR')).not.toBe('status.suggested.done');
  });
});
