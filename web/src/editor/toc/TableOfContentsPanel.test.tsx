import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { createTranslator } from '../../i18n/translate';
import { normalizeVaultEntry } from '../normalize';
import { TableOfContentsPanel } from './TableOfContentsPanel';
import { setTocWorkerFactory } from './tocRequest';

afterEach(() => {
  cleanup();
  setTocWorkerFactory(null);
});

describe('the table of contents of a long note', () => {
  it('draws the first rows in their nested containers, and the height of the others', async () => {
    setTocWorkerFactory(() => null);
    const lines = ['# Long'];
    for (let i = 0; i < 2000; i += 1) lines.push(`${'#'.repeat((i % 3) + 1)} Heading ${i}`, `Text ${i}.`);
    const entry = normalizeVaultEntry({ path: '/v/long.md', filename: 'long.md', title: 'Long' });
    render(<TableOfContentsPanel editor={null} entry={entry} t={createTranslator('en')} onClose={() => {}} sourceContent={lines.join('\n\n')} />);
    await waitFor(() => expect(screen.getAllByTestId('toc-item').length).toBeGreaterThan(1));
    const titles = screen.getAllByTestId('toc-item').map((b) => b.textContent);
    expect(titles.length).toBeLessThan(200);
    expect(titles).toEqual(['Long', ...titles.slice(1).map((_, i) => `Heading ${i}`)]);
    // "Heading 1" sits under "Heading 0", "Heading 2" under "Heading 1", each in its parent's container.
    expect(document.getElementById('toc-children:toc-heading-1')?.parentElement?.parentElement?.id).toBe('toc-children:toc-heading-0');
    expect(document.getElementById('toc-connector:toc-title')?.parentElement?.id).toBe('toc-children:toc-title');
    // Every row not drawn is made up for by a spacer of the rows' height (29 px rows, 2 px apart,
    // before one is measured): drawn and left-out rows add up to the 2,000 headings and the title.
    const skipped = [...document.querySelectorAll<HTMLElement>('.toc__rows-skipped')]
      .map((spacer) => (parseFloat(spacer.style.height) + 2) / 31);
    expect(skipped.every(Number.isInteger)).toBe(true);
    expect(titles.length + skipped.reduce((a, b) => a + b, 0)).toBe(2001);
  });
});
