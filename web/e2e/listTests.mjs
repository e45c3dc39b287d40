// Browser-mode scenarios of the note list's column picker and of the AI workspace in the
// editor pane.
import { join } from 'node:path';
import { ANY_ROW, ROW } from './listRows.mjs';
import { assert, openMain } from './pages.mjs';

const storedColumns = (page) => page.evaluate(() => {
  const text = Object.entries(localStorage).find(([k]) => k.startsWith('velto:vault-config:'))?.[1];
  return text ? JSON.parse(text).allNotes?.noteListProperties ?? null : null;
});

const POPOVER = '[data-testid="list-properties-popover"]';

export const LIST_TESTS = [
  {
    name: 'list: the column picker takes keys pressed in one burst on a handle',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.click('[data-testid="list-properties-all"]');
      await page.waitForSelector(POPOVER);
      const offered = await page.$$eval(`${POPOVER} [data-property]`, (rows) => rows.map((r) => r.getAttribute('data-property')));
      assert(offered.length >= 3, `offered columns: ${offered.join(', ')}`);
      for (const key of offered.slice(0, 3)) {
        await page.click(`${POPOVER} [data-property="${key}"] input`);
        await page.waitForFunction(([sel, k]) => document.querySelector(`${sel} [data-property="${k}"] input`)?.checked, [POPOVER, key]);
      }
      const chosen = await storedColumns(page);
      assert(JSON.stringify(chosen) === JSON.stringify(offered.slice(0, 3)), `chosen: ${JSON.stringify(chosen)}`);
      // Pick up, two moves and the drop, all in one task: nothing renders between them.
      await page.focus(`${POPOVER} [data-property="${chosen[0]}"] .props-picker__handle`);
      await page.evaluate(() => {
        const handle = document.activeElement;
        for (const key of [' ', 'ArrowDown', 'ArrowDown', ' ']) handle.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
      });
      const expected = [chosen[1], chosen[2], chosen[0]];
      await page.waitForFunction((want) => {
        const text = Object.entries(localStorage).find(([k]) => k.startsWith('velto:vault-config:'))?.[1];
        return JSON.stringify(text ? JSON.parse(text).allNotes?.noteListProperties : null) === JSON.stringify(want);
      }, expected);
      // The same through the keyboard, one press after another, and Escape on a held row.
      await page.focus(`${POPOVER} [data-property="${expected[2]}"] .props-picker__handle`);
      for (const key of ['Space', 'ArrowUp', 'ArrowUp', 'Space']) await page.keyboard.press(key);
      await page.waitForFunction((want) => {
        const text = Object.entries(localStorage).find(([k]) => k.startsWith('velto:vault-config:'))?.[1];
        return JSON.stringify(text ? JSON.parse(text).allNotes?.noteListProperties : null) === JSON.stringify(want);
      }, chosen);
      await page.keyboard.press('Space');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Escape');
      assert(await page.isVisible(POPOVER), 'Escape on a held row keeps the picker open');
      assert(JSON.stringify(await storedColumns(page)) === JSON.stringify(chosen), 'Escape put the row back');
      await page.screenshot({ path: join(out, 'list-column-picker-light.png') });
    },
  },
  {
    name: 'list: the AI workspace sits in the editor pane and keeps its draft across the pane views',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.waitForSelector('[data-testid="editor-empty"]');
      await page.click('[data-testid="ai-workspace-floating-button"]');
      const input = '[data-testid="ai-workspace-chat"]:not([hidden]) [data-testid="agent-input"]';
      await page.waitForSelector(input);
      assert(await page.$('[data-testid="editor-empty"] > .ai-workspace--side'), 'the workspace is in the empty pane');
      await page.click(input);
      await page.keyboard.type('Draft kept');
      // Opening a note swaps the pane's view; the workspace and its draft stay.
      const first = await page.$eval(ANY_ROW, (row) => row.getAttribute('data-note-path'));
      await page.click(ROW(first));
      await page.waitForSelector('[data-testid="editor-pane"] > .ai-workspace--side');
      await page.waitForFunction((sel) => document.querySelector(sel)?.textContent.includes('Draft kept'), input);
      const box = await page.$eval('[data-testid="editor-pane"] > .ai-workspace--side', (el) => {
        const r = el.getBoundingClientRect();
        return { right: r.right, width: window.innerWidth };
      });
      assert(Math.abs(box.right - box.width) <= 1, `the workspace ends at the window's edge: ${JSON.stringify(box)}`);
      await page.screenshot({ path: join(out, 'list-ai-in-pane-light.png') });
      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      await page.screenshot({ path: join(out, 'list-ai-in-pane-dark.png') });
      await page.click('[data-testid="ai-workspace-close"]');
      await page.waitForSelector('.ai-workspace--side', { state: 'detached' });
      await page.waitForSelector('[data-testid="ai-workspace-floating-button"]');
    },
  },
];
