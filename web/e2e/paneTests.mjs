// Browser-mode scenarios of the main window's layout, commands, palettes, editor pane and
// note context menu over the fixture vault.
import { join } from 'node:path';
import { ANY_ROW, ROW } from './listRows.mjs';
import { assert, openMain as openMainWindow, whenMockReady } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('panes');

const openMain = (context, base, errors, { allNotes = true } = {}) => openMainWindow(context, base, errors, {
  init: [whenMockReady(MOCKS.installPanesBackend)],
  ready: () => !!window.__veltoTest?.dispatchBrowserMenuCommand,
  allNotes,
});

const firstRowPath = (page) => page.evaluate((row) => document.querySelector(row)?.getAttribute('data-note-path'), `${ANY_ROW}[data-note-path$=".md"]`);
const width = (page, testId) => page.evaluate((id) => document.querySelector(`[data-testid="${id}"]`)?.getBoundingClientRect().width ?? 0, testId);

async function openFirstNote(page) {
  const path = await firstRowPath(page);
  await page.click(ROW(path));
  await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, path);
  await page.waitForSelector('[data-testid="breadcrumb-filename"]');
  return path;
}

export const PANE_TESTS = [
  {
    name: 'pane: three panes, a dragged handle clamps and survives a reload, view modes and zoom by keyboard',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      for (const id of ['app-sidebar', 'app-note-list', 'editor']) assert(await width(page, id) > 0, `${id} is shown`);
      await page.screenshot({ path: join(out, 'pane-layout-light.png') });
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.classList.contains('dark') || document.documentElement.dataset.theme === 'dark');
      await page.screenshot({ path: join(out, 'pane-layout-dark.png') });

      const handle = await page.locator('[data-testid="sidebar-resize-handle"]').boundingBox();
      await page.mouse.move(handle.x + 2, handle.y + 100);
      await page.mouse.down();
      for (let i = 1; i <= 10; i += 1) await page.mouse.move(handle.x + 2 + i * 60, handle.y + 100);
      await page.mouse.up();
      await page.waitForFunction(() => Math.round(document.querySelector('[data-testid="app-sidebar"]').getBoundingClientRect().width) === 400);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('velto:layout-panels')));
      assert(stored.sidebar === 400, `stored widths: ${JSON.stringify(stored)}`);
      await page.reload();
      await page.waitForFunction(() => Math.round(document.querySelector('[data-testid="app-sidebar"]')?.getBoundingClientRect().width ?? 0) === 400);

      await page.click('[data-testid="editor"]', { position: { x: 200, y: 200 } });
      await page.keyboard.press('Control+1');
      await page.waitForSelector('[data-testid="app-sidebar"]', { state: 'detached' });
      assert(await page.locator('[data-testid="app-note-list"]').count() === 0, 'editor only hides the list');
      await page.keyboard.press('Control+2');
      await page.waitForSelector('[data-testid="app-note-list"]');
      assert(await page.locator('[data-testid="app-sidebar"]').count() === 0, 'editor and list hide the sidebar');
      await page.keyboard.press('Control+3');
      await page.waitForSelector('[data-testid="app-sidebar"]');
      await page.keyboard.press('Control+=');
      await page.waitForFunction(() => document.documentElement.style.zoom === '110%');
      await page.keyboard.press('Control+0');
      await page.waitForFunction(() => document.documentElement.style.zoom === '100%');
    },
  },
  {
    name: 'pane: back and forward through visited notes; a note opened after a step drops those ahead',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      const paths = await page.evaluate((row) => [...document.querySelectorAll(row)].map((r) => r.getAttribute('data-note-path')).filter((p) => p.endsWith('.md')).slice(0, 3), ANY_ROW);
      assert(paths.length === 3, `markdown rows: ${paths.join(', ')}`);
      const open = (p) => page.waitForFunction((x) => window.__veltoTest.activeTabPath() === x, p);
      for (const p of paths.slice(0, 2)) {
        await page.click(ROW(p));
        await open(p);
      }
      await page.click('[data-testid="breadcrumb-bar"]', { position: { x: 300, y: 10 } });
      await page.keyboard.press('Control+ArrowLeft');
      await open(paths[0]);
      await page.keyboard.press('Control+ArrowRight');
      await open(paths[1]);
      await page.keyboard.press('Control+ArrowLeft');
      await open(paths[0]);
      await page.click(ROW(paths[2]));
      await open(paths[2]);
      const forward = '[data-testid="sidebar"] button[aria-label="Go forward"]';
      assert(await page.isDisabled(forward), 'nothing ahead of a note opened after a step');
      await page.click('[data-testid="breadcrumb-bar"]', { position: { x: 300, y: 10 } });
      await page.keyboard.press('Control+ArrowLeft');
      await open(paths[0]);
    },
  },
  {
    name: 'pane: the palette runs a command, quick open creates without a match, vault search opens a hit',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.keyboard.press('Control+k');
      await page.waitForSelector('[data-testid="command-palette-input"]');
      await page.screenshot({ path: join(out, 'pane-palette.png') });
      await page.keyboard.type('editor only');
      await page.waitForFunction(() => document.querySelector('[data-testid="command-palette-row"]')?.getAttribute('data-command-id') === 'view-editor');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="app-sidebar"]', { state: 'detached' });
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('view-all'));
      // The settings commands run from the palette too.
      await page.keyboard.press('Control+k');
      await page.waitForSelector('[data-testid="command-palette-input"]');
      await page.keyboard.type('open settings');
      await page.waitForFunction(() => document.querySelector('[data-testid="command-palette-row"]')?.getAttribute('data-command-id') === 'open-settings');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="app-settings"]');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="app-settings"]', { state: 'detached' });

      await page.keyboard.press('Control+p');
      await page.waitForSelector('[data-testid="quick-open-input"]');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'quick-open-input');
      await page.screenshot({ path: join(out, 'pane-quick-open.png') });
      await page.keyboard.type('Zebra Plan Unmatched');
      await page.waitForSelector('[data-testid="quick-open-create"]');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => Object.keys(window.__mockContent).some((p) => p.endsWith('/zebra-plan-unmatched.md')));

      await page.keyboard.press('Control+Shift+F');
      await page.waitForSelector('[data-testid="vault-search-input"]');
      await page.keyboard.type('project');
      await page.waitForSelector('[data-testid="vault-search-row"]', { timeout: 10000 });
      await page.screenshot({ path: join(out, 'pane-search.png') });
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="vault-search-panel"]', { state: 'detached' });
      assert(await page.evaluate(() => window.__veltoTest.activeTabPath()) !== null, 'a search hit opens');
    },
  },
  {
    name: 'pane: breadcrumb rename, favourite, archive banner and the dimmed diff button',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      const path = await openFirstNote(page);
      assert(await page.evaluate(() => getComputedStyle(document.querySelector('[data-testid="breadcrumb-diff"]')).opacity) === '0.4', 'the diff button is dimmed for a clean note');
      await page.dblclick('[data-testid="breadcrumb-filename"]');
      await page.fill('[data-testid="breadcrumb-rename-input"]', 'renamed-in-bar.md');
      await page.keyboard.press('Enter');
      const renamed = `${path.slice(0, path.lastIndexOf('/'))}/renamed-in-bar.md`;
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, renamed);
      assert(await page.evaluate((p) => typeof window.__mockContent[p] === 'string', renamed), 'the renamed file exists');

      await page.click('[data-testid="breadcrumb-favorite"]');
      await page.waitForFunction((p) => (window.__mockContent[p] ?? '').includes('_favorite: true'), renamed);
      await page.click('[data-testid="breadcrumb-archive"]');
      await page.waitForSelector('[data-testid="archived-note-banner"]');
      await page.waitForFunction((p) => (window.__mockContent[p] ?? '').includes('_archived: true'), renamed);
      await page.click('[data-testid="archived-note-banner"] button');
      await page.waitForSelector('[data-testid="archived-note-banner"]', { state: 'detached' });
    },
  },
  {
    name: 'pane: the row menu offers the note actions and enters its neighbourhood; Escape returns',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const path = await firstRowPath(page);
      await page.click(ROW(path), { button: 'right' });
      await page.waitForSelector('[data-testid="note-item-context-menu"]');
      await page.screenshot({ path: join(out, 'pane-context-menu.png') });
      const labels = await page.evaluate(() => [...document.querySelectorAll('[data-testid="note-item-context-menu"] .popover-menu__label')].map((n) => n.textContent));
      assert(labels.includes('Open related notes') && labels.includes('Archive this note'), `menu items: ${labels.join(', ')}`);
      await page.click('[data-testid="note-item-context-menu"] button:has-text("Open related notes")');
      await page.waitForFunction((p) => document.querySelector('[data-testid="note-list-title"]') && document.querySelector(`[data-testid="note-list"] [data-note-path="${p}"]`), path);
      // Escape with the focus on no field (the status bar's middle is a button now).
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press('Escape');
      await page.waitForFunction(() => document.querySelector('[data-testid="note-list-title"]')?.textContent === 'Notes');
    },
  },
  {
    name: 'pane: Ctrl+R 300 ms after typing keeps the text',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      const path = await openFirstNote(page);
      await page.locator('.bn-editor .bn-inline-content').first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Kept across reload.');
      await page.waitForTimeout(300);
      await page.evaluate(() => { window.__beforeReload = true; });
      await page.keyboard.press('Control+r');
      await page.waitForFunction(() => window.__beforeReload !== true && window.__veltoFrontendReady === true, null, { timeout: 20000 });
      const saved = await page.evaluate((p) => localStorage.getItem(`velto-e2e-saved:${p}`), path);
      assert((saved ?? '').includes('Kept across reload.'), `written before the reload: ${saved}`);
    },
  },
  {
    name: 'pane: the palette in French',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.click('[data-testid="status-settings"]');
      await page.selectOption('[data-testid="settings-language"]', 'fr-FR');
      await page.click('[data-testid="settings-save"]');
      await page.waitForFunction(() => document.documentElement.lang === 'fr-FR');
      await page.keyboard.press('Control+k');
      await page.waitForSelector('[data-testid="command-palette-input"]');
      const placeholder = await page.getAttribute('[data-testid="command-palette-input"]', 'placeholder');
      assert(placeholder !== 'Type a command...', `placeholder: ${placeholder}`);
      await page.keyboard.type('disposition');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="command-palette-row"]')].some((r) => r.textContent.includes('Disposition complète')));
      await page.screenshot({ path: join(out, 'pane-palette-fr.png') });
    },
  },
];
