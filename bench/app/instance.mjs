// One app instance of the real-app benchmarks: a session bus and WebKitWebDriver of its own
// (so it is never handed over to another running instance), a home of its own with the vault
// it opens, and the figures read from outside the page: the time to its first list row and
// the resident memory of `velto` and its web process.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { app, env, freePort, screenshot, setSession, sleep, startSession, until, waitForBridge } from '../../tests/e2e-app/lib.mjs';

/** Waits up to 10 s for a process to be gone. */
async function waitGone(pid) {
  for (let i = 0; i < 100; i += 1) {
    try {
      process.kill(pid, 0);
    } catch {
      return;
    }
    await sleep(100);
  }
}

/**
 * Makes HOME_DIR a home that opens VAULT at start: the stored vault list, the window's frame
 * and the reporting consent answered. Returns HOME_DIR.
 */
export function prepareHome(homeDir, vault) {
  const config = path.join(homeDir, '.config', 'com.velto.com');
  fs.mkdirSync(config, { recursive: true });
  fs.writeFileSync(path.join(config, 'vaults.json'), JSON.stringify({ vaults: [{ label: path.basename(vault), path: vault }], active_vault: vault }));
  fs.writeFileSync(path.join(config, 'window-state.json'), JSON.stringify({ main: { x: 0, y: 0, width: 1400, height: 900 }, coordinate_space: 'logical' }));
  fs.writeFileSync(path.join(config, 'settings.json'), JSON.stringify({ telemetry_consent: false }));
  return homeDir;
}

/** Every process below PID (pid → {ppid, comm}), read from /proc. */
function descendants(pid) {
  const all = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const comm = stat.slice(stat.indexOf('(') + 1, close);
      const ppid = Number(stat.slice(close + 2).split(' ')[1]);
      all.set(Number(name), { ppid, comm });
    } catch { /* gone meanwhile */ }
  }
  const out = new Map();
  const walk = (p) => {
    for (const [child, info] of all) if (info.ppid === p && !out.has(child)) { out.set(child, info); walk(child); }
  };
  walk(pid);
  return out;
}

const rssKiB = (pid) => {
  try {
    return Number(/VmRSS:\s+(\d+)/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))?.[1] ?? 0);
  } catch {
    return 0;
  }
};

/**
 * Starts the app (BINARY, the run's own by default) on HOME_DIR and waits for its page;
 * `firstRowMs` is the time from asking the driver for the window to the first
 * `[data-note-path]` row in it (polled as fast as the page answers). The helpers of
 * tests/e2e-app drive this instance until `stop()`.
 */
export async function launch(homeDir, { presets = false, binary = app, tries = 3 } = {}) {
  const port = await freePort();
  const child = spawn('dbus-run-session', ['--', 'WebKitWebDriver', `--port=${port}`], {
    env: { ...env, HOME: homeDir },
    stdio: ['ignore', 'ignore', 'ignore'],
    detached: true,
  });
  const exited = new Promise((resolve) => child.on('exit', resolve));
  await until('the driver', async () => (await fetch(`http://127.0.0.1:${port}/status`)).ok, 30000);
  const started = performance.now();
  const session = await startSession(port, [], binary);
  setSession(session);
  await session.setTimeouts(undefined, undefined, 600000);
  let firstRowMs = null;
  let lost = false;
  if (!presets) {
    // Asked again as soon as the page answers: the poll's own wait would be in the figure.
    // A page up without the onboarding presets (its stored state lost with the last
    // instance) shows the first-run screens instead of the list: set again, and the launch
    // made once more.
    while (firstRowMs === null && !lost) {
      const seen = await session.executeScript(`if (document.querySelector("[data-note-path]")) return 'row';
        return window.__veltoFrontendReady === true && localStorage.getItem('velto-e2e-presets') !== '1' ? 'lost' : '';`, []).catch(() => '');
      if (seen === 'row') firstRowMs = performance.now() - started;
      else if (seen === 'lost') lost = true;
      else if (performance.now() - started > 600000) {
        try {
          screenshot('no-list-row');
        } catch { /* no screen */ }
        throw new Error('no list row within 600 s');
      } else await sleep(5);
    }
  }
  await waitForBridge(session);
  const instance = {
    session,
    firstRowMs,
    /** Resident memory of `velto` and its WebKitWebProcess, MiB. */
    rssMiB() {
      let kib = 0;
      for (const [pid, { comm }] of descendants(child.pid)) if (comm === 'velto' || comm.startsWith('WebKitWebProces')) kib += rssKiB(pid);
      return kib / 1024;
    },
    async stop() {
      const all = descendants(child.pid);
      const left = [...all.keys()];
      await session.deleteSession().catch(() => {});
      // The app quits as its window closes and its web engine writes the page's storage
      // out; ended by a signal first, the next launch may find the first-run screens again.
      for (const [pid, { comm }] of all) {
        if (comm === 'velto') await waitGone(pid);
      }
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch { /* already gone */ }
      await exited;
      // The next launch on this home waits for the web processes to let its storage go.
      for (const pid of left) {
        await waitGone(pid);
        try {
          process.kill(pid, 'SIGKILL');
        } catch { /* gone */ }
      }
    },
  };
  if (!lost) return instance;
  await instance.stop();
  if (tries <= 1) throw new Error('the first-run screens at every launch');
  return launch(homeDir, { presets, binary, tries: tries - 1 });
}

/**
 * Takes out of the page cache what a launch reads: the files under DIRS, the app and the
 * libraries it and the web engine's helpers load (a cold start of the machine, for this one
 * app, without dropping every other process's cache).
 */
export function evict(dirs) {
  const libs = (bin) => (spawnSync('ldd', [bin], { encoding: 'utf8' }).stdout || '')
    .split('\n').map((l) => /=> (\/\S+)/.exec(l)?.[1]).filter(Boolean);
  const webkitDirs = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1', '/usr/libexec/webkit2gtk-4.1'].filter((d) => fs.existsSync(d));
  const files = [app, ...libs(app)];
  const script = `
import os, sys
def drop(p):
    try:
        fd = os.open(p, os.O_RDONLY)
    except OSError:
        return
    try:
        os.posix_fadvise(fd, 0, 0, os.POSIX_FADV_DONTNEED)
    finally:
        os.close(fd)
for root in sys.stdin.read().split('\\0'):
    if os.path.isfile(root):
        drop(root)
        continue
    for d, _, names in os.walk(root):
        for n in names:
            drop(os.path.join(d, n))
`;
  const r = spawnSync('python3', ['-c', script], { input: [...files, ...webkitDirs, ...dirs].join('\0'), encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`evicting the page cache: ${r.stderr}`);
}
