// The shell's smallest flow on a vault of its own: the vault opens, a note typed into is
// written after the pause. It also shows how a flow file is written.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {
  app, makeVault, openVault, test, until, openNoteFromList, caretAtEndOf, typeKeys, dispatchAppCommand, gitAt,
  launchOwnApp, waitForBridge, run, settingsFile,
} from '../lib.mjs';

/** The pid of the app started with HOME, or null. */
function appPid(home) {
  const exe = fs.realpathSync(app);
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== exe) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)) return Number(pid);
    } catch {}
  }
  return null;
}

/** True once the process is gone (or a zombie its parent has not reaped yet). */
function ended(pid) {
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, 'latin1').replace(/^.*\) /, '').startsWith('Z');
  } catch {
    return true;
  }
}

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

  await test('quitting while a pull waits on a remote that never answers ends the app at once', async () => {
    // A remote that takes the connection and says nothing: git would wait for minutes.
    const sockets = [];
    const silent = net.createServer((socket) => sockets.push(socket));
    await new Promise((resolve) => silent.listen(0, '127.0.0.1', resolve));
    const ownHome = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-quit-home-'));
    const config = path.join(ownHome, '.config', 'com.velto.com');
    fs.mkdirSync(config, { recursive: true });
    if (fs.existsSync(settingsFile)) fs.copyFileSync(settingsFile, path.join(config, 'settings.json'));
    const dir = path.join(ownHome, 'Quit Vault');
    fs.mkdirSync(dir);
    fs.writeFileSync(path.join(dir, 'a.md'), '# A\n');
    const git = gitAt(dir);
    git('init', '-q', '-b', 'main');
    git('add', '-A');
    git('commit', '-qm', 'start');
    git('remote', 'add', 'origin', `https://127.0.0.1:${silent.address().port}/r.git`);
    git('config', 'branch.main.remote', 'origin');
    git('config', 'branch.main.merge', 'refs/heads/main');
    fs.writeFileSync(path.join(config, 'vaults.json'), JSON.stringify({ vaults: [{ label: 'Quit', path: dir }], active_vault: dir }));
    const own = await launchOwnApp({ home: ownHome });
    try {
      await waitForBridge(own.session);
      const pid = appPid(ownHome);
      assert.ok(pid, 'the own app process was not found');
      await run(`window.__VELTO__.invoke('git_pull', { vaultPath: ${JSON.stringify(dir)} }).catch(() => {}); return true`);
      await until('git connected to the silent remote', async () => sockets.length > 0, 30000);
      // The page may be gone before the driver hears back from the script.
      await run("window.__VELTO__.invoke('plugin:process|exit', {}).catch(() => {}); return true").catch(() => {});
      // Far below the minutes the pull would keep it: the app does not wait for it.
      await until('the app ended', async () => ended(pid), 60000);
    } finally {
      for (const socket of sockets) socket.destroy();
      silent.close();
      await own.stop();
      fs.rmSync(ownHome, { recursive: true, force: true });
    }
  });
}
