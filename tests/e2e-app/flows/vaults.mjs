// The vault list and permanent deletes on real vaults: a vault made from the palette, a
// switch right after typing, a note deleted while its text waits to be written, and a
// vault folder moved away while a note of it is open.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  KEY, makeVault, openVault, picked, run, screenshot, sleep, test, until, openNoteFromList, caretAtEndOf, typeKeys,
  dispatchAppCommand, element, toastText, vaultListFile, runPaletteEntry, clickElement,
} from '../lib.mjs';

const storedList = () => JSON.parse(fs.readFileSync(vaultListFile, 'utf8'));
// The status bar names the vault shown by its label in the stored list.
const shownVault = () => run("return document.querySelector('[data-testid=\"status-vault-menu\"]')?.textContent ?? ''");

export default async function flows() {
  const vault = makeVault('Vaults Vault', {
    'keep.md': '# Keep\n\nKept words.\n',
    'gone.md': '# Gone\n\nDoomed words.\n',
  });

  await test('Create Empty Vault makes a git vault in the picked folder, opens it and stores it active', async () => {
    await openVault(vault.dir, 'Vaults');
    await until('the vault shown', async () => (await shownVault()) === 'Vaults');
    fs.rmSync(picked, { recursive: true, force: true });
    fs.mkdirSync(picked, { recursive: true });
    await runPaletteEntry('Create Empty Vault', 'create-empty-vault');
    await until('the new vault shown', async () => (await shownVault()) === path.basename(picked), 20000);
    assert.ok(fs.existsSync(path.join(picked, '.git')), 'no repository in the new vault');
    await until('the new vault stored active', async () => storedList().active_vault === picked);
    assert.ok(storedList().vaults.some((v) => v.path === vault.dir) && storedList().vaults.some((v) => v.path === picked), JSON.stringify(storedList()));
    assert.equal(await toastText(), `Vault "${path.basename(picked)}" created and opened`);
    await screenshot('vaults-created');
  });

  await test('a switch right after typing keeps the text in its own vault', async () => {
    await openVault(vault.dir, 'Vaults');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/keep.md', 'Kept words.');
    await caretAtEndOf('Kept words.');
    await typeKeys(' Typed before the switch.');
    // Open Vault… answers the picked folder: the switch starts well inside the save pause.
    await dispatchAppCommand('vault-open');
    await until('the other vault shown', async () => (await shownVault()) === path.basename(picked), 20000);
    await until('the text in its vault', async () => vault.read('keep.md').includes('Typed before the switch.'), 15000);
    assert.equal(vault.read('keep.md'), '# Keep\n\nKept words. Typed before the switch.\n');
    assert.ok(!fs.readdirSync(picked).some((name) => name.endsWith('.md') && fs.readFileSync(path.join(picked, name), 'utf8').includes('Typed before')), 'the text reached the other vault');
  });

  await test('a note deleted within 1.5 s of typing is still absent 5 s later', async () => {
    await openVault(vault.dir, 'Vaults');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/gone.md', 'Doomed words.');
    await caretAtEndOf('Doomed words.');
    await typeKeys(' Last words.');
    await dispatchAppCommand('note-delete');
    await element('[data-testid="delete-confirm-button"]');
    await until('the confirm button focused', async () => (await run("return document.activeElement?.getAttribute('data-testid')")) === 'delete-confirm-button');
    await typeKeys(KEY.enter);
    await until('the note gone from disk', async () => !vault.exists('gone.md'), 15000);
    await until('the deleted toast', async () => (await toastText()) === 'Note permanently deleted', 15000);
    // Long enough for the save pause and a retry: a late write would bring the file back.
    await sleep(5000);
    assert.ok(!vault.exists('gone.md'), 'the deleted note was written back');
    assert.equal(await run(`return document.querySelectorAll('[data-testid="note-list-rows"] [data-note-path$="/gone.md"]').length`), 0);
    assert.equal(vault.read('keep.md'), '# Keep\n\nKept words. Typed before the switch.\n');
  });

  await test('a vault folder moved away while a note is open: the missing-workspace screen, then the folder chosen where it went', async () => {
    const lost = makeVault('Lost Vault', {
      'first.md': '# First\n\nFirst words.\n',
      'second.md': '# Second\n\nSecond words.\n',
    });
    await openVault(lost.dir, 'Lost');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/first.md', 'First words.');
    fs.rmSync(picked, { recursive: true, force: true });
    fs.renameSync(lost.dir, picked);
    // The window learns it from the watcher's reload or from the next note it reads.
    const screenText = () => run("return document.querySelector('[data-testid=\"welcome-screen\"]')?.textContent ?? ''");
    await until('the missing-workspace screen', async () => {
      if ((await screenText()).includes('Workspace not found')) return true;
      await run("document.querySelector('[data-testid=\"note-list-rows\"] [data-note-path$=\"/second.md\"]')?.click()");
      return false;
    }, 60000);
    assert.ok((await screenText()).includes('It may have been moved or deleted.'));
    await screenshot('vaults-missing');
    // The stored list no longer opens the missing folder.
    assert.equal(storedList().active_vault, null);
    await clickElement('[data-testid="welcome-open-folder"]');
    await until('the moved vault shown', async () => (await shownVault()) === path.basename(picked), 20000);
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/second.md', 'Second words.');
    await until('the moved vault stored active', async () => storedList().active_vault === picked);
  });
}
