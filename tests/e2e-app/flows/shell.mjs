// The shell's smallest flow on a vault of its own: the vault opens, a note typed into is
// written after the pause. It also shows how a flow file is written.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {
  app, env, makeVault, openVault, test, until, openNoteFromList, caretAtEndOf, typeKeys, dispatchAppCommand, gitAt,
  settingsFile,
} from '../lib.mjs';

/** The pid of the app started with HOME (not a child it runs itself), or null. */
function appPid(home) {
  const exe = fs.realpathSync(app);
  for (const pid of fs.readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    try {
      if (fs.readlinkSync(`/proc/${pid}/exe`) !== exe) continue;
      const parent = fs.readFileSync(`/proc/${pid}/stat`, 'latin1').replace(/^.*\) /, '').split(' ')[1];
      if (fs.readlinkSync(`/proc/${parent}/exe`) === exe) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'latin1').split('\0').includes(`HOME=${home}`)) return Number(pid);
    } catch {}
  }
  return null;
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

  await test('SIGTERM while a pull waits on a remote that never answers: the app ends at once', async () => {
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
    // Its own session bus, so that it does not hand over to the run's instance; no driver,
    // which would end the app itself once its window is gone.
    // A certificate file that exists (the run's own may not yet): git then waits for the
    // remote's answer instead of failing at once.
    const appEnv = { ...env, HOME: ownHome, GIT_SSL_CAINFO: '/etc/ssl/certs/ca-certificates.crt' };
    const child = spawn('dbus-run-session', ['--', app], { env: appEnv, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    let ended = null;
    const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve((ended = { code, signal }))));
    try {
      // The start-up pull of a vault with a remote.
      await until('git connected to the silent remote', async () => {
        if (ended) throw new Error(`the app ended first (${JSON.stringify(ended)}): ${stderr}`);
        return sockets.length > 0;
      }, 60000);
      const pid = appPid(ownHome);
      assert.ok(pid, 'the app process was not found');
      process.kill(pid, 'SIGTERM');
      // Far below the minutes the pull would keep it: the app does not wait for it.
      await until('the app ended', async () => ended, 60000);
      assert.equal(ended.code, 0, stderr);
    } finally {
      for (const socket of sockets) socket.destroy();
      silent.close();
      if (!ended) child.kill('SIGKILL');
      await exited;
      fs.rmSync(ownHome, { recursive: true, force: true });
    }
  });
}
