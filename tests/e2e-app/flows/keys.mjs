// Real key presses (through the X server, past the window's accelerators) in the main
// window and in note windows: each press runs its command once, in the window it was made in.
import assert from 'node:assert/strict';
import { count, invoke, makeVault, openVault, realKeys, session, test, until, KEY, typeKeys } from '../lib.mjs';

export default async function flows() {
  const vault = makeVault('Keys Vault', { 'alpha.md': '# Alpha\n\nAlpha text.\n', 'beta.md': '# Beta\n\nBeta text.\n' });

  await test('a real Ctrl+K opens the command palette once', async () => {
    await openVault(vault.dir, 'Keys');
    const title = await invoke(session(), 'plugin:window|title');
    await realKeys('ctrl+k');
    await until('the palette', async () => (await count('[data-testid="command-palette-input"]')) === 1);
    await typeKeys(KEY.escape);
    await until('the palette closed', async () => (await count('[data-testid="command-palette-input"]')) === 0);
    assert.deepEqual(await invoke(session(), 'plugin:window|title'), title, 'the window keeps its title');
  });
}
