// Browser-mode scenarios of deleting notes and of the vault list: the confirmation, the rows
// leaving at once, partial failures, and cloning a repository into a new vault.
import { join } from 'node:path';
import { ROW } from './listRows.mjs';
import { assert, openMain as openMainWindow, whenMockReady } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('vaults');

const openMain = (context, base, errors) => openMainWindow(context, base, errors, {
  init: [whenMockReady(MOCKS.installVaultsBackend)],
  ready: () => typeof window.__deleteCalls !== 'undefined',
});

const rowPaths = (page) => page.evaluate(() => [...document.querySelectorAll('[data-testid="note-list-rows"] [data-note-path]')]
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top).map((r) => r.getAttribute('data-note-path')));
const toastIs = (page, text) => page.waitForFunction((t) => document.querySelector('[data-testid="toast"]')?.textContent === t, text);

export const VAULTS_TESTS = [
  {
    name: 'vaults: one note deleted from its tab, held Enter confirms once, the row and the tab go',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const [path] = await rowPaths(page);
      await page.click(ROW(path));
      await page.waitForSelector('[data-testid="rich-editor"] .bn-editor');
      await page.evaluate(() => window.__veltoTest.dispatchAppCommand('note-delete'));
      await page.waitForSelector('[data-testid="delete-confirm-dialog"]');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'delete-confirm-button');
      const dialog = await page.textContent('[data-testid="delete-confirm-dialog"]');
      assert(dialog.includes('Delete permanently?'), `dialog: ${dialog}`);
      await page.screenshot({ path: join(out, 'vaults-delete-dialog.png') });
      // Tab skips Cancel: the focus stays on the destructive button.
      await page.keyboard.press('Tab');
      assert(await page.evaluate(() => document.activeElement?.getAttribute('data-testid')) !== 'delete-cancel-button', 'Tab reached Cancel');
      await page.keyboard.down('Enter');
      await page.keyboard.down('Enter');
      await page.keyboard.up('Enter');
      await toastIs(page, 'Note permanently deleted');
      assert((await page.evaluate(() => window.__deleteCalls)).length === 1, 'deleted more than once');
      await page.waitForSelector(ROW(path), { state: 'detached' });
      await page.waitForSelector('[data-testid="rich-editor"]', { state: 'detached' });
    },
  },
  {
    name: 'vaults: 2 of 3 deleted: the toast says so and the third row comes back',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const paths = (await rowPaths(page)).slice(0, 3);
      await page.evaluate((p) => window.__keep.add(p), paths[2]);
      await page.click(ROW(paths[0]));
      await page.click(ROW(paths[2]), { modifiers: ['Shift'] });
      await page.waitForSelector('[data-testid="bulk-action-bar"]');
      await page.click('[data-testid="bulk-action-bar"] button[aria-label="Permanently delete selected notes"]');
      await page.waitForSelector('[data-testid="delete-confirm-dialog"]');
      const dialog = await page.textContent('[data-testid="delete-confirm-dialog"]');
      assert(dialog.includes('Delete 3 notes permanently?') && dialog.includes('These 3 notes will be permanently deleted.'), `dialog: ${dialog}`);
      await page.screenshot({ path: join(out, 'vaults-delete-bulk-dialog.png') });
      await page.click('[data-testid="delete-confirm-button"]');
      await toastIs(page, 'Deleted 2 of 3 notes. The note list was reloaded to recover failed items.');
      await page.waitForSelector(ROW(paths[2]));
      for (const gone of paths.slice(0, 2)) await page.waitForSelector(ROW(gone), { state: 'detached' });
    },
  },
  {
    name: 'vaults: a cloned repository is registered at its expanded path and opened',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.evaluate(() => window.__veltoTest.openCloneVault());
      await page.waitForSelector('[data-testid="clone-vault-dialog"]');
      await page.fill('[data-testid="clone-vault-url"]', 'git@github.com:me/notes.git');
      assert(await page.inputValue('[data-testid="clone-vault-path"]') === '~/Vaults/notes', 'suggested target');
      await page.screenshot({ path: join(out, 'vaults-clone-dialog.png') });
      // A folder of the user's own stops the suggestions; a relative one is refused.
      await page.fill('[data-testid="clone-vault-path"]', 'Vaults/mine');
      await page.fill('[data-testid="clone-vault-url"]', 'https://example.com/other.git');
      assert(await page.inputValue('[data-testid="clone-vault-path"]') === 'Vaults/mine', 'the typed target was replaced');
      await page.click('[data-testid="clone-vault-submit"]');
      await page.waitForSelector('[data-testid="clone-vault-error"]');
      assert(await page.evaluate(() => window.__cloneArgs === undefined), 'a relative target was cloned');
      await page.fill('[data-testid="clone-vault-path"]', '~/Vaults/notes');
      await page.click('[data-testid="clone-vault-submit"]');
      await toastIs(page, 'Vault "notes" cloned and opened');
      await page.waitForSelector('[data-testid="clone-vault-dialog"]', { state: 'detached' });
      await page.waitForFunction(() => window.__savedLists.some((l) => l.active_vault === '/Users/mock/Vaults/notes'
        && l.vaults.some((v) => v.path === '/Users/mock/Vaults/notes' && v.label === 'notes')));
      assert((await page.textContent('[data-testid="status-vault-menu"]')) === 'notes', 'status bar shows the cloned vault');
      // The window's own check of the newly designated vault finds the clone: no missing-workspace screen.
      await page.waitForFunction(() => window.__checkedVaults.some((c) => c.path === '/Users/mock/Vaults/notes' && c.settled));
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      assert(!(await page.$('text=Workspace not found')), 'the cloned vault was taken for a missing one');
      assert((await page.textContent('[data-testid="status-vault-menu"]')) === 'notes', 'status bar still shows the cloned vault');
    },
  },
];
