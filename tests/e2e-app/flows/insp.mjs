// The inspector in the real app: each change lands in the note's file on disk.
import assert from 'node:assert/strict';
import { caretAtEndOf, clickElement, dispatchAppCommand, invoke, makeVault, openNoteFromList, openVault, run, screenshot, session, test, typeKeys, until, KEY } from '../lib.mjs';

const inspectorShown = () => run("return !!document.querySelector('[data-testid=\"inspector\"]')");

/** Moves the pointer over the element, as a person does before a control shown on hover. */
async function hover(selector) {
  const found = await until(`element ${selector}`, async () => {
    const el = await session().findElement('css selector', selector);
    return el && !el.error ? el : null;
  });
  await session().performActions([{ type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [{ type: 'pointerMove', origin: found, x: 0, y: 0 }] }]);
}

async function showInspector() {
  if (!(await inspectorShown())) await dispatchAppCommand('view-toggle-properties');
  await until('the inspector', inspectorShown);
}

export default async function flows() {
  const vault = makeVault('Inspector Vault', {
    'task.md': '---\ntype: Note\nstatus: Active\n---\n# Task\n\nSomething to do.\n',
    'linked.md': '---\ntype: Note\nrelated_to:\n  - "[[A]]"\n  - plain\n---\n# Linked\n\nLinks here.\n',
    'A.md': '---\ntype: Note\n---\n# A\n\nThe A note.\n',
    'plain.md': '# Plain\n\nNo properties.\n',
    'draft.md': '# Draft\n\nFirst words.\n',
    'refs.md': '# Refs\n\nSee [[draft]] soon.\n',
  });

  await test('inspector: a status picked, a link added and one removed, properties initialised, the path copied', async () => {
    await openVault(vault.dir);
    await openNoteFromList('/task.md', 'Something to do.');
    await showInspector();

    await clickElement('[data-testid="property-row"][data-key="status"] [data-testid="property-status"]');
    await clickElement('[data-testid="status-picker"] .picker-choice[data-value="Done"] .picker-choice__pick');
    await until('status: Done on disk', async () => /^status: Done$/m.test(vault.read('task.md')), 15000);

    await clickElement('[data-testid="relationship-suggested"][data-key="belongs_to"] [data-testid="relation-add"]');
    await until('the Add field focused', async () => run("return document.activeElement?.getAttribute('data-testid') === 'relation-add-input'"));
    await typeKeys('A');
    await screenshot('insp-real-app-picker');
    await until('the picker row', async () => (await run("return document.querySelectorAll('[data-testid=\"relation-picker-row\"]').length")) > 0);
    await typeKeys(KEY.enter);
    await until('belongs_to on disk', async () => /^belongs_to:.*\[\[A\]\]/m.test(vault.read('task.md')), 15000);
    await until('the link shown under Belongs to, the field closed', async () => run(`
      const group = document.querySelector('[data-testid="relationship-group"][data-key="belongs_to"]');
      return !!group && group.querySelector('[data-testid="relation-chip"]')?.textContent.includes('A') && !document.querySelector('[data-testid="relation-add-input"]');`));
    await screenshot('insp-real-app');

    await openNoteFromList('/linked.md', 'Links here.');
    await hover('[data-testid="relationship-group"][data-key="related_to"] [data-testid="relation-chip"]');
    await clickElement('[data-testid="relationship-group"][data-key="related_to"] [data-testid="relation-chip-remove"]');
    await until('related_to: plain on disk', async () => /^related_to: plain$/m.test(vault.read('linked.md')), 15000);

    await openNoteFromList('/plain.md', 'No properties.');
    await clickElement('[data-testid="no-properties-action"]');
    await until('type: Note atop the file', async () => vault.read('plain.md').startsWith('---\ntype: Note\n---\n'), 15000);

    await clickElement('[data-testid="breadcrumb-copy-path"]');
    await until('the path in the clipboard', async () => (await invoke(session(), 'read_text_from_clipboard')).value === vault.file('plain.md'), 15000);
    assert.ok(await inspectorShown());
  });

  await test('a note renamed from its breadcrumb, then typed in, saves the words; so does the linking note the rename rewrote', async () => {
    await openNoteFromList('/draft.md', 'First words.');
    await run("document.querySelector('[data-testid=\"breadcrumb-filename\"]').dispatchEvent(new MouseEvent('dblclick', { bubbles: true }))");
    await until('the rename field focused', async () => run("return document.activeElement?.getAttribute('data-testid') === 'breadcrumb-rename-input'"));
    await typeKeys(`final${KEY.enter}`);
    await until('the renamed file', async () => vault.exists('final.md') && !vault.exists('draft.md'), 15000);
    await until('the link rewritten', async () => vault.read('refs.md').includes('[[final]]'), 15000);
    await caretAtEndOf('First words.');
    await typeKeys(' Renamed then typed.');
    await until('the words in the renamed file', async () => vault.read('final.md').includes('First words. Renamed then typed.'), 15000);

    await openNoteFromList('/refs.md', 'soon.');
    await caretAtEndOf('soon.');
    await typeKeys(' And more.');
    await until('the words in the linking note', async () => vault.read('refs.md').includes('See [[final]] soon. And more.'), 15000);
    assert.equal(await run("return !!document.querySelector('[data-testid=\"editor-conflict\"], [data-testid=\"conflict-note-banner\"]')"), false, 'no conflict offered');
  });
}
