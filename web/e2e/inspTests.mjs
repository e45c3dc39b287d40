// Browser-mode scenarios of the inspector over the fixture vault: the sections each kind of
// note shows, every editor writing the note's text, links, navigation and file actions.
import { join } from 'node:path';
import { assert, openMain as openMainWindow, whenMockReady } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('inspector');

const V = '/Users/mock/demo-vault-v2';

const openMain = (context, base, errors) => openMainWindow(context, base, errors, {
  init: [whenMockReady(MOCKS.installInspectorExtras, V)],
  ready: () => !!window.__veltoTest?.dispatchBrowserMenuCommand,
  logConsole: !!process.env.INSP_DEBUG,
});

/** Opens a note by path through quick open's path (the note list is virtualised). */
async function openNote(page, path) {
  await page.evaluate((p) => window.__veltoTest.openNotePath(p), path);
  await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, path);
}

async function showInspector(page) {
  if (await page.locator('[data-testid="inspector"]').count() === 0) await page.evaluate(() => window.__veltoTest.dispatchAppCommand('view-toggle-properties'));
  await page.waitForSelector('[data-testid="inspector"]');
}

const text = (page, path) => page.evaluate((p) => window.__mockContent[p], path);
const waitText = (page, path, pattern) => page.waitForFunction(([p, source]) => new RegExp(source, 'm').test(window.__mockContent[p] ?? ''), [path, pattern.source], { timeout: 10_000 });

export const INSP_TESTS = [
  {
    name: 'inspector: empty, plain, invalid, colliding, PDF and type notes show their sections',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await showInspector(page);
      await page.waitForSelector('[data-testid="inspector-no-note"]');
      await openNote(page, `${V}/projects/website-redesign.md`);
      await page.waitForSelector('[data-testid="properties-panel"]');
      await page.waitForSelector('[data-testid="relationships-panel"]');
      await page.waitForSelector('[data-testid="note-info"]');
      await page.waitForSelector('[data-testid="history-section"]');
      await page.screenshot({ path: join(out, 'inspector-light.png') });
      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.classList.contains('dark') || document.documentElement.dataset.theme === 'dark');
      await page.screenshot({ path: join(out, 'inspector-dark.png') });
      await page.click('[data-testid="theme-toggle"]');

      await openNote(page, `${V}/plain.md`);
      await page.waitForSelector('[data-testid="no-properties"]');
      await page.click('[data-testid="no-properties-action"]');
      await waitText(page, `${V}/plain.md`, /^type: Note$/);

      await openNote(page, `${V}/broken.md`);
      await page.waitForSelector('[data-testid="invalid-properties"]');

      await openNote(page, `${V}/colliding.md`);
      await page.waitForSelector('[data-testid="colliding-properties"]');

      await openNote(page, `${V}/files/report.pdf`);
      await page.waitForSelector('[data-testid="note-info"]');
      assert(await page.locator('[data-testid="properties-panel"]').count() === 0, 'a PDF has no properties');
      assert((await page.textContent('[data-testid="note-info-size"]')).includes('2.0 KB'), 'the PDF size');

      // A type with no type note: the warning's dialog creates it under the typed name, or
      // under another name sets the note's type to that one; each says which it did. A type
      // that has its note shows no warning.
      const toast = (expected) => page.waitForFunction((t) => [...document.querySelectorAll('[data-testid="toast"]')].some((n) => n.textContent === t), expected);
      await openNote(page, `${V}/orphan-type.md`);
      await page.click('[data-testid="missing-type-warning"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="create-type-name"]')?.value === 'Gadget');
      await page.click('[data-testid="create-type-submit"]');
      await toast('Type "Gadget" created');
      await page.waitForSelector('[data-testid="missing-type-warning"]', { state: 'detached' });
      await openNote(page, `${V}/gizmo.md`);
      await page.click('[data-testid="missing-type-warning"]');
      await page.fill('[data-testid="create-type-name"]', 'Recipe');
      await page.click('[data-testid="create-type-submit"]');
      await toast('Type set to "Recipe"');
      await waitText(page, `${V}/gizmo.md`, /^type: Recipe$/);
      await openNote(page, `${V}/recipe.md`);
      await page.waitForSelector('[data-testid="type-selector"]');
      assert(await page.locator('[data-testid="missing-type-warning"]').count() === 0, 'an existing type gives no warning');

      await openNote(page, `${V}/type/project.md`);
      await page.waitForSelector('[data-testid="instances-more"]');
      assert(/showing 50 of \d+/.test(await page.textContent('[data-testid="instances-more"]')), 'the instances line');
      assert(await page.locator('[data-testid="instance-chip"]').count() === 50, 'fifty instances');
    },
  },
  {
    name: 'inspector: each editor writes the note text',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await showInspector(page);
      const mixed = `${V}/mixed.md`;
      await openNote(page, mixed);
      const row = (key) => `[data-testid="property-row"][data-key="${key}"]`;
      await page.waitForSelector(row('count'));

      // An emptied number deletes its key.
      await page.click(`${row('count')} [data-testid="property-value"]`);
      await page.fill(`${row('count')} [data-testid="property-input"]`, '');
      await page.keyboard.press('Enter');
      await page.waitForFunction((p) => !/^count:/m.test(window.__mockContent[p]), mixed);

      await page.click(`${row('flag')} [data-testid="property-boolean"]`);
      await waitText(page, mixed, /^flag: false$/);

      // A web address edited through its pencil, a list item added and another renamed.
      await page.hover(row('site'));
      await page.click(`${row('site')} [data-testid="property-url-edit"]`);
      await page.fill(`${row('site')} [data-testid="property-input"]`, 'example.org/docs');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^site: example\.org\/docs$/);
      await page.click(`${row('steps')} [data-testid="property-list-add"]`);
      await page.fill(`${row('steps')} [data-testid="property-list-new"]`, 'three');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^steps:\n {2}- "?one"?\n {2}- "?two"?\n {2}- "?three"?$/);
      await page.click(`${row('steps')} [data-testid="property-list-item"] >> nth=0`);
      await page.fill(`${row('steps')} [data-testid="property-list-input"]`, 'first');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^steps:\n {2}- "?first"?\n {2}- "?two"?\n {2}- "?three"?$/);

      // Tags: removing one of two leaves the other as a text.
      await page.hover(`${row('Tags')} .inspector-tag-wrap`);
      await page.click(`${row('Tags')} [data-testid="property-tag-remove"]`);
      await waitText(page, mixed, /^Tags: b$/);

      // A date typed, then one picked, then cleared.
      await page.click(`${row('when')} [data-testid="property-date"]`);
      await page.waitForSelector('[data-testid="date-popover"]');
      await page.screenshot({ path: join(out, 'inspector-date-popover.png') });
      await page.fill('[data-testid="date-input"]', '2026-02-30');
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="date-input"][aria-invalid="true"]');
      await page.fill('[data-testid="date-input"]', '2026-04-02');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^when: 2026-04-02$/);
      await page.click(`${row('when')} [data-testid="property-date"]`);
      await page.click('[data-testid="date-popover"] button[name="day"] >> text="15"').catch(async () => page.click('[data-testid="date-popover"] .rdp-day_button >> text="15"'));
      await waitText(page, mixed, /^when: 2026-04-15$/);
      await page.click(`${row('when')} [data-testid="property-date"]`);
      await page.click('[data-testid="date-clear"]');
      await waitText(page, mixed, /^when: ("")?$/);

      // A colour typed, then one chosen through its swatch's colour input.
      await page.click(`${row('accent')} [data-testid="property-value"]`);
      await page.fill(`${row('accent')} [data-testid="property-input"]`, '#00aa00');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^accent: "?#00aa00"?$/);
      await page.locator(`${row('accent')} .color-swatch__input`).fill('#3366ff');
      await waitText(page, mixed, /^accent: "?#3366ff"?$/);

      // The note's icon picked by name in the icon picker.
      await page.click(`${row('_icon')} [data-testid="property-icon"]`);
      await page.waitForSelector('[data-testid="icon-picker"]');
      await page.fill('[data-testid="icon-picker"] input', 'rocket');
      await page.waitForSelector('[data-testid="icon-picker"] [role="option"][data-icon="rocket"]');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^_icon: "?rocket"?$/);

      // The add form: a text that only looks like a number stays text.
      await page.click('[data-testid="add-property"]');
      await page.fill('[data-testid="add-property-name"]', 'Code');
      await page.fill('[data-testid="add-property-value"]', '007');
      await page.keyboard.press('Enter');
      await waitText(page, mixed, /^Code: "?007"?$/);
      assert((await page.locator(`${row('Code')}`).count()) === 1, 'the added row shows');

      // Removing the link of a mixed list keeps its plain item.
      await page.hover('[data-testid="relationship-group"][data-key="related_to"] [data-testid="relation-chip"]');
      await page.click('[data-testid="relationship-group"][data-key="related_to"] [data-testid="relation-chip-remove"]');
      await waitText(page, mixed, /^related_to: plain$/);

      // "None" in the type selector writes a null type.
      await page.click('[data-testid="type-selector"]');
      await page.click('[data-testid="type-option"][data-type=""]');
      await waitText(page, mixed, /^type: null$/);

      // A status picked with a colour chosen for it.
      const project = `${V}/projects/website-redesign.md`;
      await openNote(page, project);
      await page.click(`${row('Status')} [data-testid="property-status"], ${row('status')} [data-testid="property-status"]`);
      await page.waitForSelector('[data-testid="status-picker"]');
      const done = '[data-testid="status-picker"] .picker-choice[data-value="Done"]';
      await page.click(`${done} .picker-choice__swatch`);
      await page.click(`${done} [data-testid="picker-color-row"] .picker-choice__color >> nth=2`);
      await page.click(`${done} .picker-choice__pick`);
      await waitText(page, project, /^status: Done$/);
    },
  },
  {
    name: 'inspector: links picked, created and removed; derived and backlinks open their own note; a field left open saves into its note',
    async run({ context, base, errors }) {
      const page = await openMain(context, base, errors);
      await showInspector(page);
      const linker = `${V}/linker.md`;
      await openNote(page, linker);
      // A suggested key's Add field: Enter takes the first result.
      const has = '[data-testid="relationship-suggested"][data-key="has"]';
      await page.click(`${has} [data-testid="relation-add"]`);
      await page.fill(`${has} [data-testid="relation-add-input"]`, 'Client Work');
      await page.waitForSelector('[data-testid="relation-picker-row"]');
      await page.keyboard.press('Enter');
      await waitText(page, linker, /^has: "?\[\[responsibilities\/client-work\]\]"?$/);

      // "Create & open": the new note opens, the link lands in the note it was typed in.
      const related = '[data-testid="relationship-suggested"][data-key="related_to"]';
      await page.click(`${related} [data-testid="relation-add"]`);
      await page.fill(`${related} [data-testid="relation-add-input"]`, 'Zebra Quokka Plan');
      await page.waitForSelector('[data-testid="relation-create-open"].is-selected');
      await page.keyboard.press('Enter');
      await waitText(page, linker, /^related_to: "?\[\[zebra-quokka-plan\]\]"?$/);
      await page.waitForFunction(() => /zebra-quokka-plan\.md$/.test(window.__veltoTest.activeTabPath() ?? ''));

      // The last link removed deletes the key.
      await openNote(page, linker);
      const group = '[data-testid="relationship-group"][data-key="has"]';
      await page.hover(`${group} [data-testid="relation-chip"]`);
      await page.click(`${group} [data-testid="relation-chip-remove"]`);
      await page.waitForFunction((p) => !/^has:/m.test(window.__mockContent[p]), linker);

      // Two notes titled "Meeting": each backlink opens its own.
      await openNote(page, `${V}/meetings/two.md`);
      await page.click(`[data-testid="backlink"][data-path="${linker}"]`);
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath() === p, linker);
      await openNote(page, `${V}/meetings/one.md`);
      await page.waitForSelector(`[data-testid="backlink"][data-path="${linker}"]`);

      // Children: Client Work is what Website Redesign belongs to.
      await openNote(page, `${V}/responsibilities/client-work.md`);
      await page.waitForSelector('[data-testid="derived-group"][data-label="Children"] [data-testid="derived-chip"]');

      // A field left open while another note opens saves into its own note only.
      const one = `${V}/meetings/one.md`;
      const two = `${V}/meetings/two.md`;
      await openNote(page, one);
      await page.click('[data-testid="add-property"]');
      await page.fill('[data-testid="add-property-name"]', 'topic');
      await page.fill('[data-testid="add-property-value"]', 'planning');
      await page.keyboard.press('Enter');
      await waitText(page, one, /^topic: planning$/);
      await page.click('[data-testid="property-row"][data-key="topic"] [data-testid="property-value"]');
      await page.fill('[data-testid="property-row"][data-key="topic"] [data-testid="property-input"]', 'budget');
      await openNote(page, two);
      await waitText(page, one, /^topic: budget$/);
      assert(!/topic/.test(await text(page, two)), 'nothing reaches the second note');

      // File actions in browser mode: no clipboard gives the failure toast.
      await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }));
      await page.click('[data-testid="breadcrumb-copy-path"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Failed to copy path: Clipboard API is unavailable');
    },
  },
  {
    name: 'inspector: a commit in the note history opens its diff in the editor',
    async run({ context, base, errors, out }) {
      const page = await openMain(context, base, errors);
      await page.evaluate(MOCKS.recordCommitDiffs);
      await showInspector(page);
      const note = `${V}/projects/website-redesign.md`;
      await openNote(page, note);
      const commit = page.locator('[data-testid="history-section"] [data-testid="history-commit"]').nth(1);
      await commit.waitFor();
      const shortHash = await commit.locator('.inspector-history__hash').textContent();
      await commit.click();
      await page.waitForSelector('[data-testid="diff-view"] .diff-view__line');
      const calls = await page.evaluate(() => window.__commitDiffCalls);
      assert(calls.length === 1 && calls[0].path === note && calls[0].commitHash.startsWith(shortHash), `one diff at ${shortHash}: ${JSON.stringify(calls)}`);
      const lines = await page.locator('[data-testid="diff-view"] .diff-view__text').allTextContents();
      assert(lines[0] === `commit ${shortHash}` && lines.includes('+New line'), `the commit's diff shown: ${JSON.stringify(lines)}`);
      assert(await page.locator('[data-testid="inspector"]').count() === 1, 'the inspector stays beside the diff');
      await page.screenshot({ path: join(out, 'inspector-history-diff.png') });
      await page.click('.diff-view__back');
      await page.waitForSelector('[data-testid="diff-view"]', { state: 'detached' });
      assert(await page.evaluate(() => window.__veltoTest.activeTabPath()) === note, 'back on the same note');
    },
  },
];

