// The main window's commands as a person reaches them: real key presses (through the X
// server, so the window's accelerators see them too) on the note the user chose, a new
// note that takes the typing, and the palette's note entries.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { clickElement, count, dispatchAppCommand, editorText, element, makeVault, openNoteFromList, openVault, realKeys, realType, run, runPaletteEntry, session, test, typeKeys, until, KEY } from '../lib.mjs';

const mdFiles = (dir) => fs.readdirSync(dir).filter((f) => f.endsWith('.md')).sort();

/** A shift-click on the list row of PATH (the list's own range and toggle rule). */
async function shiftClickRow(suffix) {
  const row = await element(`[data-testid="note-list-rows"] [data-note-path$="${suffix}"]`);
  await session().performActions([
    { type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value: KEY.shift }] },
    { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
      { type: 'pointerMove', origin: { 'element-6066-11e4-a52e-4f735466cecf': row }, x: 0, y: 0 }, { type: 'pointerDown', button: 0 }, { type: 'pointerUp', button: 0 }] },
  ]);
  await session().performActions([{ type: 'key', id: 'keyboard', actions: [{ type: 'keyUp', value: KEY.shift }] }]);
  await session().releaseActions().catch(() => {});
}

export default async function flows() {
  const vault = makeVault('Commands Vault', {
    'alpha.md': '# Alpha\n\nAlpha text.\n',
    'beta.md': '# Beta\n\nBeta text.\n',
    'gamma.md': '---\n_archived: true\n---\n# Gamma\n\nGamma text.\n',
    'projects/plan.md': '# Plan\n\nPlan text.\n',
  });

  await test('one selected row that is not the open note: Ctrl+E and Ctrl+Backspace act on that row, once', async () => {
    await openVault(vault.dir, 'Commands');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/alpha.md', 'Alpha text.');
    // The archived list does not hold the open note: a shift-click selects one row alone.
    await dispatchAppCommand('go-archived');
    await element('[data-testid="note-list-rows"] [data-note-path$="/gamma.md"]');
    await shiftClickRow('/gamma.md');
    await until('one row selected', async () => (await run("return document.querySelector('[data-testid=\"bulk-action-bar\"]')?.textContent ?? ''")).includes('1 selected'));

    await realKeys('ctrl+e');
    await until('gamma organised on disk', async () => /_organized: true/.test(vault.read('gamma.md')), 15000);
    assert.doesNotMatch(vault.read('alpha.md'), /_organized/, 'the open note is left alone');

    await shiftClickRow('/gamma.md');
    await until('one row selected again', async () => (await count('[data-testid="bulk-action-bar"]')) === 1);
    await realKeys('ctrl+BackSpace');
    await element('[data-testid="delete-confirm-dialog"]');
    assert.equal(await count('[data-testid="delete-confirm-dialog"]'), 1, 'one confirmation, not one per listener');
    await clickElement('[data-testid="delete-confirm-button"]');
    await until('gamma deleted', async () => !vault.exists('gamma.md'), 15000);
    assert.ok(vault.exists('alpha.md'), 'the open note was not deleted');
  });

  await test('after the list\'s "+" the caret is in the new note\'s title and the keys typed press no button: one note made', async () => {
    await dispatchAppCommand('go-all-notes');
    const before = mdFiles(vault.dir);
    await clickElement('[data-testid="note-list-create"]');
    await until('the new note open', async () => mdFiles(vault.dir).length === before.length + 1, 15000);
    // A person's first key comes frames after the note is shown: by then the caret is in the title.
    await until('the caret in the new note\'s title', async () => run("const n = getSelection()?.anchorNode; return document.activeElement?.closest('.bn-editor') && !!(n && (n.nodeType === 1 ? n : n.parentElement)?.closest('.bn-editor h1'))"));
    // Space and Enter on a focused "+" made a note each.
    await typeKeys('Trip plans');
    await typeKeys(KEY.enter);
    assert.equal(await run("return document.activeElement?.getAttribute('data-testid')"), null, 'the "+" button does not have the focus');
    assert.equal(mdFiles(vault.dir).length, before.length + 1, 'one note made, not one per key');
  });

  await test('a new note keeps the keys typed at once: the whole title and the next line reach the file', async () => {
    // The list's "+" and a real Ctrl+N, each typed into through the X server at a person's
    // pace while the watcher's word of the new file comes in: once taken for an outside
    // change, it closed and reopened the note under the caret, and the keys after it
    // reached the page body.
    for (const [make, title] of [[() => clickElement('[data-testid="note-list-create"]'), 'Ferry times'], [() => realKeys('ctrl+n'), 'Bus times']]) {
      const before = mdFiles(vault.dir);
      await make();
      await until('the new note open', async () => mdFiles(vault.dir).length === before.length + 1, 15000);
      await until('the caret in the new note\'s title', async () => run("const n = getSelection()?.anchorNode; return document.activeElement?.closest('.bn-editor') && !!(n && (n.nodeType === 1 ? n : n.parentElement)?.closest('.bn-editor h1'))"));
      await realType(title);
      await realKeys('Return');
      await realType('Check the port.');
      await until(`"${title}" and its sentence on disk`, async () => mdFiles(vault.dir).some((f) => {
        const text = fs.readFileSync(`${vault.dir}/${f}`, 'utf8');
        return new RegExp(`# ${title}\\s*\\n`).test(text) && text.includes('Check the port.');
      }), 20000);
      assert.ok(await run("return !!document.activeElement?.closest('.bn-editor')"), 'the editor still has the focus');
    }
  });

  await test('a real Ctrl+K offers the note entries; Move Note to Folder moves the open note', async () => {
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/alpha.md', 'Alpha text.');
    await realKeys('ctrl+k');
    await element('[data-testid="command-palette-input"]');
    await typeKeys('Change Note Type');
    await until('Change Note Type offered', async () => (await count('[data-command-id="change-note-type"]')) === 1);
    await run("const i = document.querySelector('[data-testid=\"command-palette-input\"]'); i.select();");
    await typeKeys('Move Note to Folder');
    await until('Move Note to Folder first', async () => (await run("return document.querySelector('[data-testid=\"command-palette-row\"]')?.getAttribute('data-command-id')")) === 'move-note-to-folder');
    await typeKeys(KEY.enter);
    await element('[data-testid="retarget-note-folder-search"]');
    await clickElement('[data-testid="retarget-note-folder-option:projects"]');
    await until('alpha moved into projects', async () => vault.exists('projects/alpha.md') && !vault.exists('alpha.md'), 15000);
    await until('the folder picker closed', async () => (await count('[data-testid="retarget-note-folder"]')) === 0, 30000);
  });

  await test('the palette\'s Change Note Type… sets the open note\'s type; Customize All Notes columns opens the list\'s column picker', async () => {
    // A type of the vault's own for the picker to offer; the moved note stays open.
    vault.write('project.md', '---\ntype: Type\n---\n# Project\n');
    await dispatchAppCommand('vault-reload');
    await dispatchAppCommand('go-all-notes');
    await element('[data-testid="note-list-rows"] [data-note-path$="/project.md"]');
    await until('alpha still open', async () => (await editorText()).includes('Alpha text.'));
    await runPaletteEntry('Change Note Type', 'change-note-type');
    await element('[data-testid="retarget-note-type-search"]');
    await clickElement('[data-testid="retarget-note-type-option:Project"]');
    await until('alpha typed Project on disk', async () => /type: Project/.test(vault.read('projects/alpha.md')), 15000);
    await until('the type picker closed', async () => (await count('[data-testid="retarget-note-type"]')) === 0, 30000);

    await runPaletteEntry('Customize All Notes columns', 'customize-note-list-columns');
    await element('[data-testid="list-properties-popover"]');
  });
}
