import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { createTranslator } from '../i18n/translate';
import { normalizeVaultEntry, type VaultEntry } from '../editor/normalize';
import { CommandPalette } from './CommandPalette';
import { QuickOpenPalette } from './QuickOpenPalette';
import { SEARCH_DEBOUNCE_MS, VaultSearchPanel } from './VaultSearchPanel';
import { closeCommandPalette, openCommandPalette, quickOpenFlag, vaultSearchFlag } from './paletteOpenState';
import type { CommandAction } from './paletteCatalogue';
import { insertPlainText, registerPasteTarget } from '../editor/paste/plainTextPaste';
import { CookingPotIcon } from '@phosphor-icons/react';
import { typeAccentColor, typeAccentLightColor } from '../properties/colors';

const t = createTranslator('en');

// Nineteen rows that all match "item", and one that alone matches "zebra".
const LABELS = [...Array.from({ length: 19 }, (_, i) => `Item ${String(i).padStart(2, '0')}`), 'Zebra'];

interface Case {
  name: string;
  rowTestId: string;
  inputTestId: string;
  /** Renders the palette open; `chosen` receives the label of what Enter ran. */
  mount(chosen: (label: string) => void): void;
}

const CASES: Case[] = [
  {
    name: 'command palette',
    rowTestId: 'command-palette-row',
    inputTestId: 'command-palette-input',
    mount(chosen) {
      const commands: CommandAction[] = LABELS.map((label, i) => ({ id: `c${i}`, label, group: 'Note', keywords: [], enabled: true, execute: () => chosen(label) }));
      const build = () => commands;
      render(<CommandPalette buildCommands={build} entries={[]} aiAllowed={false} agentReady={false} t={t} />);
      act(() => openCommandPalette());
    },
  },
  {
    name: 'quick open',
    rowTestId: 'quick-open-row',
    inputTestId: 'quick-open-input',
    mount(chosen) {
      // Newest first, so that the rows without a query come in label order.
      const entries: VaultEntry[] = LABELS.map((title, i) => normalizeVaultEntry({ path: `/v/${title}.md`, title, modifiedAt: 1000 - i }));
      render(<QuickOpenPalette entries={entries} loading={false} onSelect={(entry) => chosen(entry.title)} t={t} />);
      act(() => quickOpenFlag.open());
    },
  },
];

/**
 * Types as the browser delivers it: the input event and, in the same task, Enter. Outside
 * `act`, so that React runs what it would schedule for later only when it would.
 */
function typeThenEnter(input: HTMLInputElement, text: string): void {
  const actEnv = globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean };
  const before = actEnv.IS_REACT_ACT_ENVIRONMENT;
  actEnv.IS_REACT_ACT_ENVIRONMENT = false;
  try {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!.call(input, text);
    input.dispatchEvent(new Event('input', { bubbles: true }));
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  } finally {
    actEnv.IS_REACT_ACT_ENVIRONMENT = before;
  }
}

const rows = (c: Case) => screen.getAllByTestId(c.rowTestId);
const activeLabel = (c: Case) => rows(c).find((row) => row.classList.contains('is-active'))?.textContent;

afterEach(() => {
  act(() => {
    closeCommandPalette();
    quickOpenFlag.close();
    vaultSearchFlag.close();
  });
  cleanup();
});

describe.each(CASES)('$name: Enter runs the best match of what was typed', (c) => {
  it('even when Enter follows the keystroke at once, after the pointer highlighted a row further down', async () => {
    const chosen = vi.fn();
    c.mount(chosen);
    await vi.waitFor(() => expect(rows(c).length).toBeGreaterThan(9));
    // A pointer moving onto a row highlights it.
    fireEvent.mouseOver(rows(c)[9]);
    fireEvent.mouseMove(rows(c)[9]);
    expect(activeLabel(c)).toContain('Item 09');
    typeThenEnter(screen.getByTestId(c.inputTestId) as HTMLInputElement, 'zebra');
    expect(chosen.mock.calls).toEqual([['Zebra']]);
  });

  it('a click on a row after a keystroke changed the rows runs what that row shows now', async () => {
    const chosen = vi.fn();
    c.mount(chosen);
    await vi.waitFor(() => expect(rows(c).length).toBeGreaterThan(9));
    fireEvent.change(screen.getByTestId(c.inputTestId), { target: { value: 'zebra' } });
    expect(rows(c).map((row) => row.textContent)).toEqual(['Zebra']);
    fireEvent.click(rows(c)[0]);
    expect(chosen.mock.calls).toEqual([['Zebra']]);
  });

  it('a list redrawn under a resting pointer keeps the highlight on the best match', async () => {
    const chosen = vi.fn();
    c.mount(chosen);
    await vi.waitFor(() => expect(rows(c).length).toBeGreaterThan(9));
    fireEvent.change(screen.getByTestId(c.inputTestId), { target: { value: 'item 1' } });
    // The browser tells the row now under the still pointer with a mouseover, no mousemove.
    fireEvent.mouseOver(rows(c)[3]);
    const best = rows(c)[0].textContent;
    expect(activeLabel(c)).toBe(best);
    fireEvent.keyDown(window, { key: 'Enter' });
    expect(chosen.mock.calls).toEqual([[best]]);
  });
});

describe('command palette', () => {
  const many: CommandAction[] = Array.from({ length: 200 }, (_, i) => ({ id: `c${i}`, label: `Item ${String(i).padStart(3, '0')}`, group: 'Note', keywords: [], enabled: true, execute: () => {} }));
  const labels = () => screen.getAllByTestId('command-palette-row').map((row) => row.textContent);

  it('draws the rows around the list\'s view, and the rows further down once it scrolls there', async () => {
    render(<CommandPalette buildCommands={() => many} entries={[]} aiAllowed={false} agentReady={false} t={t} />);
    act(() => openCommandPalette());
    const first = labels();
    expect(first[0]).toBe('Item 000');
    expect(first.length).toBeGreaterThan(10);
    expect(first.length).toBeLessThan(30);
    const list = screen.getAllByTestId('command-palette-row')[0].closest('.palette__list') as HTMLElement;
    // The list follows its scrolling from the frame after the opening's.
    await vi.waitFor(() => {
      act(() => {
        list.scrollTop = 150 * 32;
        list.dispatchEvent(new Event('scroll'));
      });
      expect(labels()).toContain('Item 150');
    });
    expect(labels()).not.toContain('Item 000');
  });

  it('builds the catalogue once for an opening, not per keystroke', () => {
    const build = vi.fn(() => many);
    render(<CommandPalette buildCommands={build} entries={[]} aiAllowed={false} agentReady={false} t={t} />);
    act(() => openCommandPalette());
    const input = screen.getByTestId('command-palette-input');
    for (const text of ['i', 'it', 'ite', 'item 1']) fireEvent.change(input, { target: { value: text } });
    expect(labels()[0]).toBe('Item 100');
    expect(build).toHaveBeenCalledTimes(1);
  });

  it('sends a plain-text paste made from its field to the last used editor', () => {
    const received: string[] = [];
    const unregister = registerPasteTarget({ surface: 'rich_editor', contains: () => false, isConnected: () => true, insert: (text) => (received.push(text), true) });
    try {
      render(<CommandPalette buildCommands={() => many} entries={[]} aiAllowed={false} agentReady={false} t={t} />);
      act(() => openCommandPalette());
      const input = screen.getByTestId('command-palette-input') as HTMLInputElement;
      expect(document.activeElement).toBe(input);
      expect(insertPlainText('pasted')).toBe('rich_editor');
      expect(received).toEqual(['pasted']);
      expect(input.value).toBe('');
    } finally {
      unregister();
    }
  });
});

describe('vault search', () => {
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it('Enter within the search pause opens the best hit of what was typed, not of the query before', async () => {
    vi.useFakeTimers();
    const entries = ['alpha', 'beta'].map((name) => normalizeVaultEntry({ path: `/v/${name}.md`, title: name }));
    const invoke = vi.fn(async (_cmd: string, args: Record<string, unknown>) => ({
      results: [{ title: String(args.query), path: `/v/${String(args.query).trim()}.md`, snippet: '', score: 1, note_type: null }],
      elapsed_ms: 1,
    }));
    const opened: string[] = [];
    render(<VaultSearchPanel vaultPath="/v" entries={entries} onSelect={(entry) => opened.push(entry.path)} invoke={invoke} t={t} locale="en" />);
    act(() => vaultSearchFlag.open());
    const input = screen.getByTestId('vault-search-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'alpha' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    });
    fireEvent.change(input, { target: { value: 'beta' } });
    await act(async () => {
      fireEvent.keyDown(window, { key: 'Enter' });
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(opened).toEqual(['/v/beta.md']);
  });

  it('sends a query once, however often the window draws the panel again', async () => {
    vi.useFakeTimers();
    const reply = async () => ({ results: [], elapsed_ms: 1 });
    const calls = vi.fn();
    const panel = () => (
      <VaultSearchPanel vaultPath="/v" entries={[]} onSelect={() => {}} invoke={(cmd, args) => (calls(cmd, args), reply())} t={t} locale="en" />
    );
    const view = render(panel());
    act(() => vaultSearchFlag.open());
    fireEvent.change(screen.getByTestId('vault-search-input'), { target: { value: 'plan' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    });
    for (let i = 0; i < 3; i++) {
      view.rerender(panel());
      await act(async () => {
        await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
      });
    }
    expect(calls).toHaveBeenCalledOnce();
  });
});

describe('quick-open and search rows draw a note\'s type as its type note does', () => {
  // The type note gives the colour and the icon; the note's own colour is not its type's.
  const entries = [
    normalizeVaultEntry({ path: '/v/recipe.md', title: 'Recipe', isA: 'Type', color: 'green', icon: 'cooking-pot', modifiedAt: 1 }),
    normalizeVaultEntry({ path: '/v/pancakes.md', title: 'Pancakes', isA: 'Recipe', color: 'red', modifiedAt: 2 }),
  ];
  afterEach(() => {
    vi.useRealTimers();
  });

  const expectTypeDrawn = (row: HTMLElement, icon: Element) => {
    const expected = render(<CookingPotIcon size={14} weight="fill" />);
    const cookingPot = expected.container.querySelector('svg')!.innerHTML;
    expected.unmount();
    expect(icon.getAttribute('fill')).toBe(typeAccentColor('Recipe', 'green'));
    expect(icon.innerHTML).toBe(cookingPot);
    expect(row.textContent).toContain('Recipe');
  };

  it('quick open: the icon and badge in the type note\'s colour and icon', () => {
    render(<QuickOpenPalette entries={entries} loading={false} onSelect={() => {}} t={t} />);
    act(() => quickOpenFlag.open());
    const row = screen.getAllByTestId('quick-open-row').find((r) => r.textContent?.includes('Pancakes'))!;
    expectTypeDrawn(row, row.querySelector('[data-testid="quick-open-type-icon"]')!);
    const badge = row.querySelector<HTMLElement>('.palette__badge')!;
    expect(badge.style.background).toBe(typeAccentLightColor('Recipe', 'green'));
  });

  it('vault search: a hit of a loaded note, in its type note\'s colour and icon', async () => {
    vi.useFakeTimers();
    const invoke = async () => ({ results: [{ title: 'Pancakes', path: '/v/pancakes.md', snippet: '', score: 1, note_type: 'Recipe' }], elapsed_ms: 1 });
    render(<VaultSearchPanel vaultPath="/v" entries={entries} onSelect={() => {}} invoke={invoke} t={t} locale="en" />);
    act(() => vaultSearchFlag.open());
    fireEvent.change(screen.getByTestId('vault-search-input'), { target: { value: 'pan' } });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(SEARCH_DEBOUNCE_MS);
    });
    const row = screen.getByTestId('vault-search-row');
    expectTypeDrawn(row, row.querySelector('[data-testid="vault-search-type-icon"]')!);
  });
});
