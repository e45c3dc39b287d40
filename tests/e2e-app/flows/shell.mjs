// The shell's smallest flow on a vault of its own: the vault opens, a note typed into is
// written after the pause. It also shows how a flow file is written.
import assert from 'node:assert/strict';
import { makeVault, openVault, test, until, openNoteFromList, caretAtEndOf, typeKeys, dispatchAppCommand } from '../lib.mjs';

export default async function flows() {
  const vault = makeVault('Shell Vault', { 'hello.md': '# Hello\n\nFirst words.\n' });

  await test('a vault opened from the stored list shows its note, and typing there is written', async () => {
    await openVault(vault.dir, 'Shell');
    await dispatchAppCommand('go-all-notes');
    await openNoteFromList('/hello.md', 'First words.');
    await caretAtEndOf('First words.');
    await typeKeys(' More words.');
    await until('the words on disk', async () => vault.read('hello.md').includes('More words.'), 15000);
    assert.equal(vault.read('hello.md'), '# Hello\n\nFirst words. More words.\n');
    assert.match(vault.git('status', '--porcelain').stdout, /hello\.md/);
  });
}
