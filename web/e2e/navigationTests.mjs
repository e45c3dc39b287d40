// Browser-mode scenarios of the sidebar and the note list over the fixture vault. The
// frontmatter, view and folder commands are stateful handlers over the mock note texts.
import { join } from 'node:path';
import { ROW, showRow } from './listRows.mjs';
import { assert, openMain as openMainWindow, whenMockReady } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('navigation');

const VAULT = '/Users/mock/demo-vault-v2';
const PROJECT_TYPE = `${VAULT}/type/project.md`;

const openMain = (context, base, errors) => openMainWindow(context, base, errors, {
  // Handlers are in place before the first listing asks for folders and views.
  init: [whenMockReady(MOCKS.installNavigationBackend)],
  ready: () => typeof window.__writes !== 'undefined',
});

const rowPaths = (page) => page.evaluate(() => [...document.querySelectorAll('[data-testid="note-list-rows"] [data-note-path]')]
  .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top).map((r) => r.getAttribute('data-note-path')));
const openPath = (page) => page.evaluate(() => document.querySelector('[data-testid="note-list-rows"] .note-row.is-open')?.getAttribute('data-note-path') ?? null);
const content = (page, path) => page.evaluate((p) => window.__mockContent[p], path);

export const NAVIGATION_TESTS = [
  {
    name: 'navigation: clicks, shift ranges, arrows and bulk archive',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const paths = await rowPaths(page);
      assert(paths.length > 3 && paths.length < 60, `mounted rows: ${paths.length}`);
      await page.click(ROW(paths[0]));
      await page.waitForFunction((p) => document.querySelector('[data-testid="note-list-rows"] .note-row.is-open')?.getAttribute('data-note-path') === p, paths[0]);
      await page.click(ROW(paths[2]), { modifiers: ['Shift'] });
      await page.waitForSelector('[data-testid="bulk-action-bar"]');
      assert((await page.textContent('[data-testid="bulk-action-bar"]')).includes('3 selected'), 'three rows selected');
      await page.screenshot({ path: join(out, 'navigation-bulk-light.png') });
      await page.click('[data-testid="bulk-archive"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === '3 notes archived');
      const writes = await page.evaluate(() => window.__writes);
      assert(writes.length === 3 && writes.every((w) => w.key === '_archived' && w.value === true), `archive writes: ${JSON.stringify(writes)}`);
      await page.waitForFunction((gone) => gone.every((p) => !document.querySelector(`[data-testid="note-list-rows"] [data-note-path="${p}"]`)), paths.slice(0, 3));

      // Arrows move the highlight and open the row; from the top, up stays.
      const now = await rowPaths(page);
      await page.click(ROW(now[0]));
      await page.keyboard.press('ArrowDown');
      await page.waitForFunction((p) => document.querySelector('[data-testid="note-list-rows"] .note-row.is-open')?.getAttribute('data-note-path') === p, now[1]);
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      await page.waitForFunction((p) => document.querySelector('[data-testid="note-list-rows"] .note-row.is-open')?.getAttribute('data-note-path') === p, now[0]);
      // Shift ranges run from the anchor (the last plain click); Escape clears.
      await page.click(ROW(now[3]), { modifiers: ['Shift'] });
      assert((await page.textContent('[data-testid="bulk-action-bar"]')).includes('4 selected'), 'range from the anchor');
      await page.click(ROW(now[1]), { modifiers: ['Shift'] });
      assert((await page.textContent('[data-testid="bulk-action-bar"]')).includes('2 selected'), 'a shorter range from the same anchor');
      await page.keyboard.press('Escape');
      await page.waitForSelector('[data-testid="bulk-action-bar"]', { state: 'detached' });
      assert(await openPath(page) === now[0], 'the open note stays');
    },
  },
  {
    name: 'navigation: a section sort goes into its type note and survives the note auto-saving',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      await page.click('[data-section-type="Project"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="note-list-title"]')?.textContent === 'Project');
      await page.click('[data-testid="sort-menu"]');
      await page.click('[data-testid="sort-menu-popup"] [data-sort-row="title"] .sort-menu__select');
      await page.waitForFunction((p) => window.__frontmatter(p)._sort === 'title:asc', PROJECT_TYPE);
      const titles = await page.evaluate(() => [...document.querySelectorAll('[data-testid="note-list-rows"] .note-row__title-text')].map((n) => n.textContent));
      assert(titles.length > 2 && [...titles].sort((a, b) => a.localeCompare(b)).join('|') === titles.join('|'), `rows by title: ${titles.join(', ')}`);
      // Opening the type note and typing saves its text with the sort kept.
      await page.click('[data-testid="note-list-title"]');
      await page.waitForFunction(() => document.querySelector('.bn-editor')?.textContent.includes('Notes of type Project'));
      await page.locator('.bn-editor .bn-inline-content', { hasText: 'Notes of type Project' }).first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' Edited.');
      await page.waitForFunction((p) => window.__mockContent[p].includes('Edited.'), PROJECT_TYPE, { timeout: 20000 });
      const sort = await page.evaluate((p) => window.__frontmatter(p)._sort, PROJECT_TYPE);
      assert(sort === 'title:asc', `the sort was lost: ${await content(page, PROJECT_TYPE)}`);
    },
  },
  {
    name: 'navigation: the column picker shows chips and the search finds their labels',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.click('[data-testid="list-properties-all"]');
      await page.waitForSelector('[data-testid="list-properties-popover"]');
      await page.fill('[data-testid="list-properties-popover"] input[type="text"], [data-testid="list-properties-popover"] .props-picker__search', 'ema');
      await page.click('[data-testid="list-properties-popover"] [data-property="email"] input');
      await page.keyboard.press('Escape');
      const stored = await page.evaluate(() => Object.entries(localStorage).find(([k]) => k.startsWith('velto:vault-config:'))?.[1] ?? '');
      assert(stored.includes('"noteListProperties":["email"]'), `stored columns: ${stored}`);
      await page.click('[data-testid="note-list-search-toggle"]');
      await page.fill('[data-testid="note-list-search"]', 'alice@example');
      await page.waitForFunction(() => {
        const rows = [...document.querySelectorAll('[data-testid="note-list-rows"] .note-row__title-text')].map((n) => n.textContent);
        return rows.length === 1 && rows[0] === 'Alice Martin';
      });
      assert((await page.textContent('[data-testid="note-list-rows"]')).includes('alice@example.com'), 'the chip shows');
      await page.screenshot({ path: join(out, 'navigation-chips-light.png') });
    },
  },
  {
    name: 'navigation: searches from far down the list, through one with no match, show their matches stacked in place',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      // The rows drawn: each starts where the one above it ends, and each matches the query.
      const shown = (query) => page.evaluate((q) => {
        const rows = [...document.querySelectorAll('[data-testid="note-list-rows"] [data-index]')]
          .map((r) => ({ box: r.getBoundingClientRect(), text: r.textContent.toLowerCase() })).sort((a, b) => a.box.top - b.box.top);
        return {
          count: rows.length,
          stacked: rows.every((r, i) => r.box.height > 0 && (i === 0 || Math.abs(r.box.top - rows[i - 1].box.bottom) < 1)),
          matching: rows.every((r) => r.text.includes(q)),
          empty: !!document.querySelector('[data-testid="note-list-empty"]'),
        };
      }, query);
      const settled = (query) => page.waitForFunction(() => !document.querySelector('.list-search__spinner'))
        .then(() => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))))
        .then(() => shown(query));
      await page.evaluate(() => {
        document.querySelector('[data-testid="note-list-rows"]').scrollTop = 40000;
      });
      await page.click('[data-testid="note-list-search-toggle"]');
      for (const query of ['review', 'zzz no such note', 'weekly', '']) {
        await page.fill('[data-testid="note-list-search"]', query);
        const list = await settled(query);
        if (query.startsWith('zzz')) assert(list.empty && list.count === 0, `no match: ${JSON.stringify(list)}`);
        else assert(!list.empty && list.count > 3 && list.stacked && list.matching, `"${query}": ${JSON.stringify(list)}`);
      }
    },
  },
  {
    name: 'navigation: sections move with the keyboard, customise writes the colour, folders create and toggle',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const order = () => page.evaluate(() => [...document.querySelectorAll('[data-section-type]')].map((r) => r.getAttribute('data-section-type')));
      const before = await order();
      await page.focus(`[data-section-type="${before[0]}"]`);
      await page.keyboard.press('Space');
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Space');
      await page.waitForFunction((n) => window.__writes.filter((w) => w.key === '_order').length >= n, before.length, { timeout: 90000 });
      const writes = await page.evaluate(() => window.__writes.filter((w) => w.key === '_order'));
      assert(writes[0].value === 0 && writes[1].value === 1, `orders: ${JSON.stringify(writes.slice(0, 3))}`);
      assert(writes[0].path.endsWith(`/${before[1].toLowerCase()}.md`) && writes[1].path.endsWith(`/${before[0].toLowerCase()}.md`), `moved: ${JSON.stringify(writes.slice(0, 2))}`);

      await page.click('[data-section-type="Project"]', { button: 'right' });
      await page.click('[data-testid="section-menu"] button:has-text("Customize icon")');
      await page.click('[data-testid="customize-popover"] [data-color="red"]');
      await page.waitForFunction((p) => window.__frontmatter(p).color === 'red', PROJECT_TYPE);
      await page.screenshot({ path: join(out, 'navigation-customize-light.png') });
      await page.click('[data-testid="customize-popover"] .dialog__button');

      // A single click toggles a folder after a pause; a double click renames it instead.
      const projects = '[data-folder-path="projects"]';
      await page.waitForSelector(projects);
      await page.click(projects);
      await page.waitForFunction((s) => document.querySelector(s)?.getAttribute('aria-expanded') === 'true', projects);
      await page.dblclick(projects);
      await page.waitForSelector('[data-testid="rename-input"]');
      assert(await page.inputValue('[data-testid="rename-input"]') === 'projects', 'the rename field holds the name');
      await page.keyboard.press('Escape');
      await page.waitForSelector(projects);
      await page.evaluate(() => new Promise((r) => setTimeout(r, 400)));
      assert(await page.getAttribute(projects, 'aria-expanded') === 'true', 'a double click toggled the folder');
      await page.click('[data-testid="create-folder"]');
      await page.fill('[data-testid="new-folder-input"]', 'Clients');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Created folder "Clients"');
      await page.waitForSelector('[data-folder-path="projects/Clients"]');
    },
  },
  {
    name: 'navigation: a view with a nested group and "3 days ago" is saved and listed',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.click('[data-testid="create-view"]');
      await page.waitForSelector('[data-testid="view-dialog"]');
      await page.fill('[data-testid="view-dialog-name"]', 'Late projects');
      await page.fill('[data-testid="filter-value"]', 'Project');
      await page.click('[data-testid="filter-add-group"]');
      const nested = page.locator('[data-testid="filter-group"] [data-testid="filter-group"]');
      await nested.locator('.filter-group__mode').click();
      await nested.locator('[data-testid="filter-field"]').fill('due');
      await page.keyboard.press('Enter');
      await nested.locator('[data-testid="filter-op"]').selectOption('before');
      await nested.locator('[data-testid="filter-date"]').fill('3 days ago');
      await page.waitForFunction(() => document.querySelector('[data-testid="filter-date-resolved"]')?.textContent.startsWith('Resolves to'));
      await page.screenshot({ path: join(out, 'navigation-view-dialog-light.png') });
      await page.click('[data-testid="view-dialog-submit"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'View "Late projects" created');
      const views = await page.evaluate(() => window.__views);
      assert(views.length === 1 && views[0].filename === 'late-projects.yml' && views[0].definition.order === 0, `views: ${JSON.stringify(views)}`);
      const nestedGroup = views[0].definition.filters.all[1];
      assert(JSON.stringify(nestedGroup) === JSON.stringify({ any: [{ field: 'due_date', op: 'before', value: '3 days ago' }] }), `nested: ${JSON.stringify(nestedGroup)}`);
      await page.waitForSelector('[data-view-file="late-projects.yml"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="note-list-title"]')?.textContent === 'Late projects');
      await page.waitForFunction(() => [...document.querySelectorAll('[data-testid="note-list-rows"] .note-row__title-text')].map((n) => n.textContent).join('|') === 'Website Redesign');
    },
  },
  {
    name: 'navigation: sidebar and list render in light and dark',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.click('[data-section-type="Project"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="note-list-title"]')?.textContent === 'Project');
      await showRow(page, `${VAULT}/projects/website-redesign.md`);
      await page.screenshot({ path: join(out, 'navigation-light.png') });
      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      await page.screenshot({ path: join(out, 'navigation-dark.png') });
    },
  },
];
