// Browser-mode scenarios of the rich note editor: what opening, typing, switching and saving
// write to the in-memory vault, the menus and input rules, and a hostile note.
import { join } from 'node:path';
import { clickRow } from './listRows.mjs';
import { SORT_BY_CREATED, assert, openMain as openMainWindow } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('editor');

const VAULT = '/Users/mock/demo-vault-v2';
const NOTE = `${VAULT}/projects/website-redesign.md`;
const OTHER = `${VAULT}/projects/mobile-app-launch.md`;

async function openMain(context, base, errors) {
  // Newest created first, and a row stays in place while its edits change its date.
  const page = await openMainWindow(context, base, errors, { init: [SORT_BY_CREATED] });
  // Every write and the time of the last key press, as the page saw them.
  await page.evaluate(MOCKS.recordWritesAndKeys);
  return page;
}

async function openNote(page, path, needle) {
  await clickRow(page, path);
  await page.waitForFunction((text) => document.querySelector('.bn-editor')?.textContent.includes(text), needle);
}

async function clickEndOf(page, text) {
  await page.locator('.bn-editor .bn-inline-content', { hasText: text }).first().click();
  await page.keyboard.press('End');
}

const content = (page, path) => page.evaluate((p) => window.__mockContent[p], path);
const saves = (page) => page.evaluate(() => window.__saves);
const statusOf = (page, path) => page.getAttribute(`[data-note-path="${path}"]`, 'data-note-status');
// Saved: no longer unsaved or being written (the fixture's git reports a saved note as modified).
const SAVED = ['clean', 'modified'];
const waitSaved = (page, path) => page.waitForFunction(([p, saved]) => saved.includes(document.querySelector(`[data-note-path="${p}"]`)?.getAttribute('data-note-status')), [path, SAVED]);

/** Records every value a note row's status takes. */
async function watchStatus(page, path) {
  await page.evaluate((p) => {
    window.__statuses = [];
    const row = document.querySelector(`[data-note-path="${p}"]`);
    const note = () => {
      const value = row.getAttribute('data-note-status');
      if (window.__statuses[window.__statuses.length - 1] !== value) window.__statuses.push(value);
    };
    note();
    new MutationObserver(note).observe(row, { attributes: true, attributeFilter: ['data-note-status'] });
  }, path);
}

/** Room the editor pane leaves right of the text column, so that a press there is on no editor control. */
const BESIDE_TEXT_MIN_PX = 60;

/**
 * The middle of the empty strip between the text column's right edge and the editor pane's,
 * from their boxes on screen. A pane too narrow for one (the column, centred up to its
 * largest width, fills it while the list and sidebar stand beside it) is given room by
 * widening the window.
 */
async function besideTheText(page) {
  const measure = () => page.evaluate(() => {
    const column = document.querySelector('.bn-editor');
    const pane = document.querySelector('[data-testid="rich-editor"]');
    return {
      left: column.getBoundingClientRect().right,
      right: pane.getBoundingClientRect().left + pane.clientLeft + pane.clientWidth,
      paneWidth: pane.clientWidth,
      columnMax: parseFloat(getComputedStyle(column).maxWidth),
    };
  });
  let strip = await measure();
  if (strip.right - strip.left < BESIDE_TEXT_MIN_PX) {
    assert(Number.isFinite(strip.columnMax), `the text column has no largest width: ${JSON.stringify(strip)}`);
    const viewport = page.viewportSize();
    const grow = Math.ceil(strip.columnMax + 2 * BESIDE_TEXT_MIN_PX - strip.paneWidth);
    await page.setViewportSize({ width: viewport.width + grow, height: viewport.height });
    await page.waitForFunction((min) => {
      const pane = document.querySelector('[data-testid="rich-editor"]');
      return pane.getBoundingClientRect().left + pane.clientLeft + pane.clientWidth - document.querySelector('.bn-editor').getBoundingClientRect().right >= min;
    }, BESIDE_TEXT_MIN_PX - 1);
    strip = await measure();
  }
  const x = (strip.left + strip.right) / 2;
  // The press lands on the pane itself, outside the editable text and its controls.
  const hit = await page.evaluate((px) => {
    const column = document.querySelector('.bn-editor').getBoundingClientRect();
    const target = document.elementFromPoint(px, column.top + column.height / 2);
    return target ? { inPane: target.closest('[data-testid="rich-editor"]') !== null, inText: target.closest('.bn-editor') !== null } : null;
  }, x);
  assert(hit && hit.inPane && !hit.inText, `no empty space beside the text at x=${x}: ${JSON.stringify(hit)}`);
  return x;
}

export const EDITOR_TESTS = [
  {
    name: 'opening and clicking into every fixture note writes nothing',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      // Every note text of the fixture, wherever the list's sort puts it.
      const paths = await page.evaluate(() => Object.keys(window.__mockContent));
      assert(paths.length > 10, `only ${paths.length} notes listed`);
      const openEach = async (list) => {
        const missing = [];
        for (const path of list) {
          try {
            await clickRow(page, path);
          } catch {
            missing.push(path);
            continue;
          }
          await page.waitForSelector('[data-testid="rich-editor"] .bn-editor, [data-testid="editor-binary"], [data-testid="editor-text-file"]');
          const paragraph = page.locator('.bn-editor .bn-inline-content').first();
          if (await paragraph.count()) await paragraph.click();
        }
        return missing;
      };
      // Archived notes are listed under Archive only.
      const archived = await openEach(paths);
      await page.click('[data-testid="sidebar-archive"]');
      const nowhere = await openEach(archived);
      assert(nowhere.length === 0, `not listed: ${nowhere.join(', ')}`);
      await page.screenshot({ path: join(out, 'editor-note-open.png') });
      // Longer than the editor's debounce and the pipeline's pause together.
      await page.waitForTimeout(2000);
      const written = await saves(page);
      assert(written.length === 0, `opening wrote: ${written.map((s) => s.path).join(', ')}`);
    },
  },
  {
    name: 'typing saves the exact text after the pause, status unsaved, pending, clean',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      const original = await content(page, NOTE);
      await openNote(page, NOTE, 'Rebuild the marketing site');
      await watchStatus(page, NOTE);
      await clickEndOf(page, 'Rebuild the marketing site');
      await page.keyboard.type(' Typed in the rich editor.');
      assert((await saves(page)).length === 0, 'written while typing');
      await page.waitForFunction(() => window.__saves.length > 0);
      const [first] = await saves(page);
      const lastKey = await page.evaluate(() => window.__lastKey);
      assert(first.at - lastKey >= 1500, `written ${Math.round(first.at - lastKey)} ms after the last key`);
      assert(first.content === original.replace('new brand.', 'new brand. Typed in the rich editor.'), `written text:\n${first.content}`);
      await waitSaved(page, NOTE);
      const seen = await page.evaluate(() => window.__statuses);
      const unsaved = seen.indexOf('unsaved');
      const pending = seen.indexOf('pendingSave');
      assert(unsaved >= 0 && pending > unsaved && SAVED.includes(seen[seen.length - 1]), `statuses: ${seen.join(' → ')}`);
    },
  },
  {
    name: 'the first press into a note landing on a wikilink focuses the editor: the keys that follow are typed into the note',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      // Opening from the list leaves the focus on the list.
      await openNote(page, NOTE, 'Rebuild the marketing site');
      await page.locator('.bn-editor .wikilink[data-target="alice-martin"]').first().click();
      await page.keyboard.press('End');
      await page.keyboard.type(' today');
      await page.waitForFunction((p) => window.__mockContent[p].includes('Review wireframes with [[alice-martin]] today'), NOTE);
      assert((await page.textContent('.bn-editor')).includes('Rebuild the marketing site'), 'a plain click navigated');
    },
  },
  {
    name: 'switching right after typing saves first; returning shows the note unparsed, an echo keeps the caret',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      await openNote(page, NOTE, 'Rebuild the marketing site');
      await clickEndOf(page, 'Rebuild the marketing site');
      await page.keyboard.type(' Before the switch.');
      await clickRow(page, OTHER);
      await page.waitForFunction((p) => window.__saves.some((s) => s.path === p && s.content.includes('Before the switch.')), NOTE);
      await page.waitForFunction(() => !document.querySelector('.bn-editor')?.textContent.includes('Before the switch.'));

      await page.evaluate(() => { window.__swaps = []; window.addEventListener('velto:editor-tab-swapped', (e) => window.__swaps.push(e.detail.path)); });
      await openNote(page, NOTE, 'Before the switch.');
      await page.waitForFunction(() => window.__swaps.length > 0);

      // Type, let it save, and keep typing: the saved text coming back must not move the caret.
      await clickEndOf(page, 'Before the switch.');
      await page.keyboard.type(' One');
      await waitSaved(page, NOTE);
      await page.keyboard.type(' two');
      const text = await page.locator('.bn-editor .bn-inline-content', { hasText: 'Before the switch.' }).first().textContent();
      assert(text.endsWith('Before the switch. One two'), `caret moved: ${text}`);
    },
  },
  {
    name: 'Ctrl+S saves with a toast; nothing to save; a failed write toasts its error and keeps the text',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await openNote(page, NOTE, 'Rebuild the marketing site');
      await clickEndOf(page, 'Rebuild the marketing site');
      await page.keyboard.type(' Saved by hand.');
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Saved');
      assert((await content(page, NOTE)).includes('Saved by hand.'), 'Ctrl+S did not write');
      assert((await saves(page)).length === 1, 'one press, one write');
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Nothing to save');

      await page.evaluate(MOCKS.failWrites);
      await page.keyboard.type(' Not yet on disk.');
      await page.keyboard.press('Control+s');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Save failed: disk is full');
      await page.screenshot({ path: join(out, 'editor-save-failed.png') });
      assert(await statusOf(page, NOTE) === 'unsaved', 'a failed save left the note clean');
      assert((await page.textContent('.bn-editor')).includes('Not yet on disk.'), 'the text is gone');
    },
  },
  {
    name: 'toolbar, slash menu, wikilink completion, Ctrl-click, ligatures, typed math and the file-name guard',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await openNote(page, NOTE, 'Rebuild the marketing site');
      await clickEndOf(page, 'Rebuild the marketing site');

      // Selecting text shows the Markdown-safe toolbar.
      await page.keyboard.press('Shift+Home');
      await page.waitForSelector('.bn-formatting-toolbar');
      const buttons = await page.evaluate(() => [...document.querySelectorAll('.bn-formatting-toolbar [data-test]')].map((b) => b.getAttribute('data-test')));
      assert(['bold', 'italic', 'strike', 'code'].every((b) => buttons.includes(b)) && !buttons.includes('underline'), `toolbar: ${buttons}`);
      await page.screenshot({ path: join(out, 'editor-toolbar.png') });
      await page.keyboard.press('End');

      // A new paragraph: ligatures, math and a typed file name.
      await page.keyboard.press('Enter');
      await page.keyboard.type('Arrows <- b -> c \\<- d $x^2$ notes.md example.com ');
      const line = page.locator('.bn-editor .bn-inline-content', { hasText: 'Arrows' }).first();
      const shown = await line.textContent();
      assert(shown.startsWith('Arrows \u2190 b \u2192 c <- d'), `ligatures: ${shown}`);
      assert(await line.locator('.math--inline[data-latex="x^2"]').count() === 1, `no inline math in: ${shown}`);
      const links = await line.locator('a').allTextContents();
      assert(!links.includes('notes.md') && links.includes('example.com'), `links: ${links}`);

      // "[[" completion needs two characters, then offers notes and inserts a wikilink.
      await page.keyboard.type('[[a');
      assert(await page.locator('.wikilink-menu').count() === 0, 'the menu opened with one character');
      await page.keyboard.type('l');
      await page.waitForSelector('.wikilink-menu__item');
      await page.screenshot({ path: join(out, 'editor-wikilink-menu.png') });
      await page.click('.wikilink-menu__item:has-text("Alice Martin")');
      await page.waitForFunction(() => [...document.querySelectorAll('.bn-editor .wikilink')].some((w) => w.getAttribute('data-target') === 'people/alice-martin'));
      // The link shows its note's type colour (the Person type is teal).
      const linkColor = await page.evaluate(() => [...document.querySelectorAll('.bn-editor .wikilink')].find((w) => w.getAttribute('data-target') === 'people/alice-martin').style.color);
      assert(linkColor === 'teal', `the link's colour is ${linkColor}, not its type's`);

      // The slash menu offers Markdown-safe blocks only.
      await page.keyboard.press('Enter');
      await page.keyboard.type('/');
      await page.waitForSelector('.bn-suggestion-menu');
      const slash = await page.textContent('.bn-suggestion-menu');
      assert(slash.includes('Markdown-safe heading (`#`)'), `slash menu: ${slash.slice(0, 200)}`);
      assert(!/Toggle/i.test(slash), 'toggle blocks offered');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Backspace');

      // A plain click on a wikilink stays; Ctrl-click opens its note.
      const link = page.locator('.bn-editor .wikilink[data-target="alice-martin"]').first();
      await link.click();
      assert((await page.textContent('.bn-editor')).includes('Rebuild the marketing site'), 'a plain click navigated');
      await link.click({ modifiers: ['Control'] });
      await page.waitForFunction(() => document.querySelector('[data-testid="note-list-rows"] .note-row.is-open')?.textContent.includes('Alice Martin')
        || document.querySelector('.bn-editor')?.textContent.includes('Designer on'));

      // All of it reached the file as Markdown.
      await page.waitForFunction((p) => window.__mockContent[p].includes('[[people/alice-martin]]'), NOTE);
      const saved = await content(page, NOTE);
      assert(saved.includes('Arrows \u2190 b \u2192 c <- d $x^2$ notes.md [example.com](https://example.com) [[people/alice-martin]]'), `saved: ${saved}`);
    },
  },
  {
    name: 'a drag from the empty space beside the text selects it; a plain click there puts the caret at the end; the toolbar follows',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await openNote(page, NOTE, 'Rebuild the marketing site');
      const x = await besideTheText(page);
      const blocks = page.locator('.bn-editor .bn-block-content');
      const first = await blocks.nth(1).boundingBox();
      const later = await blocks.nth(3).boundingBox();
      await page.mouse.move(x, first.y + first.height / 2);
      await page.mouse.down();
      await page.mouse.move(x, later.y + later.height / 2, { steps: 5 });
      await page.mouse.up();
      const selected = await page.evaluate(() => window.getSelection()?.toString() ?? '');
      assert(selected.split('\n').filter((l) => l.trim() !== '').length >= 2, `drag selected: ${JSON.stringify(selected)}`);
      await page.waitForSelector('.bn-formatting-toolbar');
      await page.screenshot({ path: join(out, 'editor-empty-space-drag.png') });

      // The selection gone, the toolbar goes too.
      await page.keyboard.press('ArrowRight');
      await page.waitForSelector('.bn-formatting-toolbar', { state: 'detached' });

      // Below the last block: the caret goes to the end of the text.
      const last = await blocks.last().boundingBox();
      const pane = await page.locator('[data-testid="rich-editor"]').boundingBox();
      await page.mouse.click(x, Math.min(last.y + last.height + 40, pane.y + pane.height - 5));
      await page.keyboard.type(' End.');
      await page.screenshot({ path: join(out, 'editor-empty-space-click.png') });
      // The end of the text: the last block, or the empty line the editor keeps after it.
      const texts = await page.locator('.bn-editor .bn-block-content').allTextContents();
      const typed = texts.findIndex((t) => t.includes('End.'));
      assert(typed >= texts.findIndex((t) => t.includes('Draft the')) && texts.slice(typed + 1).every((t) => t === ''), `typed after a click on empty space: ${texts.join(' | ')}`);
    },
  },
  {
    name: 'a hostile note runs nothing, shows its markup as text and keeps its lines through an edit',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      const hostile = [
        '# Hostile',
        '',
        'Intro line.',
        '',
        '<img src="x" onerror="window.__pwned = 1">',
        '',
        '<script>window.__pwned = 2</script>',
        '',
        'Inline <b onclick="window.__pwned = 3">bold</b> and [link](javascript:window.__pwned=4).',
        '',
      ].join('\n');
      await page.evaluate(MOCKS.serveUntilEdited, [OTHER, hostile]);
      await openNote(page, OTHER, 'Intro line.');
      await page.waitForTimeout(300);
      await page.screenshot({ path: join(out, 'editor-hostile-note.png') });
      assert(await page.evaluate(() => window.__pwned === undefined), 'note text ran');
      assert(await page.locator('.bn-editor img, .bn-editor script').count() === 0, 'note markup became live DOM');
      assert((await page.textContent('.bn-editor')).includes('<script>window.__pwned = 2</script>'), 'the markup is not shown as text');
      await clickEndOf(page, 'Intro line.');
      await page.keyboard.type(' Edited');
      await page.waitForFunction((p) => window.__saves.some((s) => s.path === p), OTHER);
      const saved = (await saves(page)).find((s) => s.path === OTHER).content;
      for (const line of hostile.split('\n').filter((l) => l !== '' && l !== 'Intro line.')) {
        assert(saved.includes(line), `lost "${line}" in:\n${saved}`);
      }
      assert(await page.evaluate(() => window.__pwned === undefined), 'note text ran after the edit');
    },
  },
];
