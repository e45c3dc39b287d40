// Shared harness of the real-app tests: the test home, the app's environment, the driver
// session and the helpers that drive the main window as a person does (keys, clicks) and wait
// on conditions. app.test.mjs starts the app; each area's flows live in flows/NAME.mjs.
import { spawn, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import WebDriver from 'webdriver';

export const [app, outDir] = process.argv.slice(2);
export const home = fs.mkdtempSync(path.join(os.tmpdir(), 'velto-e2e-'));
export const configDir = path.join(home, '.config', 'com.velto.com');
export const stateFile = path.join(configDir, 'window-state.json');
export const vaultListFile = path.join(configDir, 'vaults.json');
// The folder every native folder picker answers, through the shell's test hook.
export const picked = path.join(home, 'Picked Folder');
fs.mkdirSync(picked, { recursive: true });
// The certificate of the flows' loopback git server (velto-git-server writes it): git in the
// app trusts it from the start.
export const gitCaFile = path.join(home, 'git-server-ca.pem');
export const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
// The fake agent stands in for "claude" on the app's search path, replaying a recorded run.
const agentBin = path.join(home, 'agent-bin');
fs.mkdirSync(agentBin, { recursive: true });
fs.symlinkSync(path.join(repo, 'tests', 'fakes', 'agents', 'fake-agent'), path.join(agentBin, 'claude'));
export const env = {
  ...process.env,
  PATH: `${agentBin}:${process.env.PATH ?? ''}`,
  FAKE_AGENT_FIXTURE: path.join(repo, 'tests', 'fakes', 'agents', 'fixtures', 'claude-agent.jsonl'),
  FAKE_AGENT_VERSION: '1.0.0 (fake)',
  HOME: home,
  VELTO_TEST_DIALOG_ANSWER: picked,
  GIT_SSL_CAINFO: gitCaFile,
  GDK_BACKEND: 'x11',
  // No accessibility bus: nothing reads it here, and its start-up waits (up to two minutes
  // on a loaded machine) hold the app back.
  NO_AT_BRIDGE: '1',
};
delete env.XDG_CONFIG_HOME;
delete env.XDG_DATA_HOME;
// Every flow starts past the reporting-consent screen; a flow of the first-run screens
// removes this file to see it.
export const settingsFile = path.join(home, '.config', 'com.velto.com', 'settings.json');
fs.mkdirSync(path.dirname(settingsFile), { recursive: true });
if (!fs.existsSync(settingsFile)) fs.writeFileSync(settingsFile, JSON.stringify({ telemetry_consent: false }));

// WebDriver key codes.
export const KEY = {
  end: '\uE010', home: '\uE011', control: '\uE009', none: '\uE000', enter: '\uE007', escape: '\uE00C',
  down: '\uE015', up: '\uE013', left: '\uE012', right: '\uE014', tab: '\uE004', backspace: '\uE003',
  shift: '\uE008', alt: '\uE00A', delete: '\uE017',
};
export const CTRL = KEY.control;
export const SHIFT = KEY.shift;
export const BACKSPACE = KEY.backspace;
export const LEFT = KEY.left;

export const results = [];
// Flows that show open faults of the app, listed in README.md ("Known faults"): their
// failure is printed as KNOWN FAULT and does not fail the run; once one passes, the run
// says so and it comes off this list.
const KNOWN_FAULTS = new Set([]);
/** Runs one named test; a failure is recorded and printed, and the run goes on. */
export async function test(name, fn) {
  const started = Date.now();
  const known = KNOWN_FAULTS.has(name);
  try {
    await fn();
    results.push({ name, ok: true });
    console.log(`ok   ${name} (${Date.now() - started} ms)${known ? ' (a known fault no longer seen: take it off the list)' : ''}`);
  } catch (e) {
    results.push({ name, ok: known, known });
    console.log(`${known ? 'KNOWN FAULT' : 'FAIL'} ${name}\n     ${String(e && e.stack ? e.stack : e).split('\n').join('\n     ')}`);
    // What the screen showed when it failed, to look at.
    try {
      screenshot(`FAIL-${results.length}-${name.replace(/[^A-Za-z0-9]+/g, '-').slice(0, 60)}`);
    } catch {}
  }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Every bounded wait is stretched by this factor: the waits are on conditions, so a longer
// bound costs nothing when the app is quick and keeps a loaded machine from failing a flow.
const WAIT_FACTOR = Number(process.env.E2E_WAIT_FACTOR ?? 3) || 1;

/**
 * Resolves to FN's first truthy answer; throws after MS (times the wait factor), naming WHAT
 * and the last answer.
 */
export async function until(what, fn, ms = 10000) {
  const end = Date.now() + ms * WAIT_FACTOR;
  let last;
  while (Date.now() < end) {
    try {
      last = await fn();
      if (last) return last;
    } catch (e) {
      last = e;
    }
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what} (last: ${last})`);
}

// True once an X window of process PID is mapped (xwininfo lists the window tree, xprop
// gives a window's process id); false after LIMIT_MS.
export async function waitForAppWindow(pid, limitMs) {
  const end = Date.now() + limitMs;
  while (Date.now() < end) {
    const tree = spawnSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' }).stdout || '';
    for (const m of tree.matchAll(/^\s*(0x[0-9a-f]+) "[^"]*":.*\+\d+\+\d+\s*$/gm)) {
      const prop = spawnSync('xprop', ['-id', m[1], '_NET_WM_PID'], { encoding: 'utf8' }).stdout || '';
      if (prop.trim().endsWith(`= ${pid}`)) return true;
    }
    await sleep(200);
  }
  return false;
}

// The app is single-instance over the session bus: a start while an earlier app still holds
// its name hands over to that one and ends without a window. A closed driver session lets the
// app go only as it gets to it, so a start right after one waits for the name to be free.
// A query that fails (a bus slow to answer under load) says nothing of the name and is asked
// again; only a bus that never answers in the first seconds is taken as none, where there is
// no single instance to wait for.
const NO_BUS_AFTER_MS = 5000;
export async function waitForAppNameFree(limitMs) {
  const start = Date.now();
  let answered = false;
  while (Date.now() < start + limitMs) {
    const r = spawnSync('gdbus', ['call', '--session', '--dest', 'org.freedesktop.DBus',
      '--object-path', '/org/freedesktop/DBus', '--method', 'org.freedesktop.DBus.NameHasOwner',
      'app.velto.desktop'], { encoding: 'utf8' });
    if (r.status === 0) {
      answered = true;
      if (r.stdout.includes('false')) return true;
    } else if (!answered && Date.now() - start > NO_BUS_AFTER_MS) {
      return true;
    }
    await sleep(200);
  }
  return false;
}

export function freePort() {
  return new Promise((resolve) => {
    const s = net.createServer();
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

export function readState() {
  return JSON.parse(fs.readFileSync(stateFile, 'utf8'));
}

// ---- the driver session ------------------------------------------------------------------

/** A driver session on PORT that starts BINARY (the run's app by default) with ARGS. */
export async function startSession(port, args = [], binary = app) {
  return WebDriver.newSession({
    hostname: '127.0.0.1',
    port,
    path: '/',
    logLevel: 'error',
    connectionRetryCount: 0,
    capabilities: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
  });
}

/**
 * Starts the app once more, beside the run's own instance: on a session bus of its own (a
 * launch on the run's bus would hand over to the running app), with the test home
 * OWN_HOME, the run's environment plus EXTRA, and ARGS on its command line (a velto://
 * link: a cold start with it). With `keyring`, gnome-keyring is started and unlocked on
 * that bus first; a keyring that cannot start fails the launch. While it runs, the page
 * helpers drive it; `busAddress` names its bus; `stop()` ends it and gives the helpers back
 * the run's instance.
 */
export async function launchOwnApp({ home: ownHome, env: extra = {}, args = [], keyring = false }) {
  const port = await freePort();
  const unlock = keyring ? 'printf velto-e2e | gnome-keyring-daemon --unlock --components=secrets >/dev/null || exit 97; ' : '';
  // The bus's address, for tools a flow runs on it (secret-tool).
  const busFile = path.join(ownHome, '.velto-e2e-bus');
  fs.rmSync(busFile, { force: true });
  const script = `printf %s "$DBUS_SESSION_BUS_ADDRESS" > '${busFile}'; ${unlock}exec WebKitWebDriver --port=${port}`;
  const child = spawn('dbus-run-session', ['--', 'sh', '-c', script], {
    env: { ...env, HOME: ownHome, ...extra },
    stdio: ['ignore', 'inherit', 'inherit'],
    detached: true,
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  let code = null;
  exited.then((c) => (code = c));
  await until('the own WebKitWebDriver', async () => {
    if (code !== null) throw new Error(`the own driver's session ended (exit ${code})`);
    return (await fetch(`http://127.0.0.1:${port}/status`)).ok;
  }, 30000);
  const previous = current;
  const own = await startSession(port, args);
  setSession(own);
  return {
    session: own,
    busAddress: fs.readFileSync(busFile, 'utf8'),
    async stop() {
      await own.deleteSession().catch(() => {});
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {}
      await exited;
      setSession(previous);
    },
  };
}

// The session the page helpers below drive; app.test.mjs sets it whenever it starts one.
let current = null;
export function setSession(session) {
  current = session;
}
export function session() {
  if (!current) throw new Error('no app session');
  return current;
}

/** invoke() in the page; resolves to {ok, value}. */
export async function invoke(s, cmd, args = {}) {
  return s.executeAsyncScript(
    `const [cmd, args, done] = arguments;
     if (!window.__VELTO__) return done({ ok: false, value: 'no bridge' });
     window.__VELTO__.invoke(cmd, args).then((v) => done({ ok: true, value: v === undefined ? null : v }),
                                            (e) => done({ ok: false, value: String(e) }));`,
    [cmd, args],
  );
}

/**
 * Waits for the main page to be up: its bridge, and the front-end's ready signal (its main
 * chunk loaded and drawn), so the waits that follow start from a drawn window and a reload
 * never cuts a page's chunk loads short. A loaded machine may take long here, the more so
 * when a failed chunk load costs the page its one reload; the bound is generous.
 */
const PAGE_UP = 'window.__VELTO__ && document.readyState === "complete" && window.__veltoFrontendReady === true';
export async function waitForBridge(s = session(), { onboarded = !process.env.E2E_FIRST_RUN } = {}) {
  await until('the page bridge and the front-end ready', () => s.executeScript(`return !!(${PAGE_UP})`, []), 60000);
  // Flows start as an onboarded user (once per profile; a first-run flow passes
  // `{ onboarded: false }`, or the run sets E2E_FIRST_RUN): the flags are written, then the
  // page reloads.
  if (!onboarded) return;
  const preset = await s.executeScript(
    `if (localStorage.getItem('velto-e2e-presets') === '1') return false;
     localStorage.setItem('velto-e2e-presets', '1');
     for (const key of ['velto:onboarding-flow-completed', 'velto:ai-agents-onboarding-dismissed', 'velto:claude-code-onboarding-dismissed',
       'velto_welcome_dismissed', 'velto:setup-checklist-dismissed:deploy_profile']) localStorage.setItem(key, '1');
     window.__veltoBeforePresets = true;
     location.reload();
     return true;`,
    [],
  );
  if (preset) {
    await until('the page after the onboarding presets', () =>
      s.executeScript(`return !window.__veltoBeforePresets && !!(${PAGE_UP})`, []).catch(() => false),
    60000);
  }
}

/** Runs SCRIPT (a function body; `arguments` holds ARGS) in the page. */
export function run(script, args = []) {
  return session().executeScript(script, args);
}

/** Saves a screenshot of the whole screen as OUT/NAME.png and names it in the log. */
export function screenshot(name) {
  const file = path.join(outDir, `${name}.png`);
  const r = spawnSync('import', ['-window', 'root', file], { env, encoding: 'utf8' });
  if (r.status !== 0) throw new Error(`screenshot ${name}: ${r.stderr}`);
  console.log(`     screenshot: ${file}`);
  return file;
}

/**
 * A screenshot once the page has drawn its last change: two animation frames, then a moment
 * for the compositor to reach the screen (on a loaded machine the screen lags the page). The
 * wait only makes the picture true; nothing is asserted on it.
 */
export async function paintedScreenshot(name) {
  await session().executeAsyncScript('const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));', []).catch(() => {});
  await sleep(1500);
  return screenshot(name);
}

// ---- vaults on disk ----------------------------------------------------------------------

const GIT_USER = ['-c', 'user.name=Test', '-c', 'user.email=test@example.com'];

/** Runs git in DIR as the test user; returns spawnSync's answer (stdout, stderr, status). */
export function gitAt(dir) {
  return (...args) => spawnSync('git', ['-C', dir, ...GIT_USER, ...args], { encoding: 'utf8', env });
}

/**
 * Writes a vault HOME/NAME from FILES ({relative path: text or Buffer}); with GIT (the
 * default) it becomes a repository with one commit. Returns helpers over it.
 */
export function makeVault(name, files, { git = true } = {}) {
  const dir = path.join(home, name);
  fs.mkdirSync(dir, { recursive: true });
  for (const [rel, body] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), body);
  }
  const runGit = gitAt(dir);
  if (git) {
    runGit('init', '-q');
    runGit('add', '-A');
    runGit('commit', '-qm', 'start');
  }
  return {
    dir,
    git: runGit,
    file: (rel) => path.join(dir, rel),
    read: (rel) => fs.readFileSync(path.join(dir, rel), 'utf8'),
    exists: (rel) => fs.existsSync(path.join(dir, rel)),
    write: (rel, body) => fs.writeFileSync(path.join(dir, rel), body),
  };
}

/**
 * Makes DIR the only and active vault in the stored list and reloads the page on it. A vault
 * that is a git repository must never be offered "Enable Git for this vault?": the prompt
 * shown fails the flow.
 */
export async function openVault(dir, label = path.basename(dir)) {
  fs.mkdirSync(configDir, { recursive: true });
  fs.writeFileSync(vaultListFile, JSON.stringify({ vaults: [{ label, path: dir }], active_vault: dir }));
  // The page being left is marked: until it is gone, the driver may still read it (and
  // whatever it showed for the vault before).
  await run('window.__veltoLeftForVault = true; location.reload()');
  await until('the page left', () => run('return !window.__veltoLeftForVault').catch(() => false), 60000);
  await waitForBridge();
  if (fs.existsSync(path.join(dir, '.git'))) await expectNoGitPrompt(dir);
}

/** Fails when "Enable Git for this vault?" shows within a few seconds for the git vault DIR. */
export async function expectNoGitPrompt(dir) {
  const shown = await until('an unasked git prompt', () => run('return !!document.querySelector(\'[data-testid="git-init-prompt"]\')'), 1000)
    .catch(() => false);
  if (shown) throw new Error(`the git prompt was shown for the git vault ${dir}`);
}

// ---- the page, as a person uses it -------------------------------------------------------

export const editorText = () => run("return document.querySelector('.bn-editor')?.innerText ?? ''");
export const count = (selector) => run(`return document.querySelectorAll(${JSON.stringify(selector)}).length`);
export const toastText = () => run("return document.querySelector('[data-testid=\"toast\"]')?.textContent ?? ''");

/** The driver's id of the first element matching SELECTOR, once there is one. */
export async function element(selector) {
  const found = await until(`element ${selector}`, async () => {
    const el = await session().findElement('css selector', selector);
    return el && !el.error ? el : null;
  });
  return Object.values(found)[0];
}

/** Clicks the first element matching SELECTOR, finding it again if a re-render replaced it. */
export async function clickElement(selector) {
  await until(`a click on ${selector}`, async () => {
    try {
      await session().elementClick(await element(selector));
      return true;
    } catch (e) {
      if (/stale element/i.test(String(e))) return false;
      throw e;
    }
  });
}

/** Clicks the element, finding it again while a re-render replaces it under the driver. */
export async function clickFresh(selector) {
  await until(`a click on ${selector}`, async () => {
    try {
      await session().elementClick(await element(selector));
      return true;
    } catch {
      return false;
    }
  });
}

/** Types as a person does: key presses to whatever has the focus. */
export async function typeKeys(text) {
  const actions = [];
  for (const ch of text) {
    if (ch === KEY.none) continue;
    actions.push({ type: 'keyDown', value: ch });
    if (ch !== KEY.control) actions.push({ type: 'keyUp', value: ch });
  }
  if (text.includes(KEY.control)) actions.push({ type: 'keyUp', value: KEY.control });
  await session().performActions([{ type: 'key', id: 'keyboard', actions }]);
  await session().releaseActions().catch(() => {});
}

/** Presses keys as a person does: modifiers held, the key pressed and released. */
export async function chord(modifiers, key) {
  const actions = [...modifiers.map((m) => ({ type: 'keyDown', value: m })), { type: 'keyDown', value: key }, { type: 'keyUp', value: key },
    ...modifiers.map((m) => ({ type: 'keyUp', value: m }))];
  await session().performActions([{ type: 'key', id: 'keyboard', actions }]);
  await session().releaseActions().catch(() => {});
}

/**
 * Clicks the editor paragraph holding the text and puts the caret at its end. The click is
 * made again while the caret lands elsewhere: the pane may still move under the pointer
 * (a banner or the title drawn late) between finding the paragraph and the press.
 */
export async function caretAtEndOf(text) {
  const s = session();
  let found = null;
  await until(`the caret at the end of "${text}"`, async () => {
    found = null;
    for (const el of await s.findElements('css selector', '.bn-editor .bn-inline-content')) {
      const elId = Object.values(el)[0];
      if ((await s.getElementText(elId)).includes(text)) {
        found = elId;
        break;
      }
    }
    if (!found) return false;
    await s.elementClick(found);
    await typeKeys(KEY.end);
    return s.executeScript(
      `const node = window.getSelection()?.anchorNode;
       const block = (node?.nodeType === 1 ? node : node?.parentElement)?.closest('.bn-inline-content');
       return !!block && block.textContent.includes(arguments[0]);`,
      [text],
    );
  });
  return found;
}

/** Clicks the list row of the note whose path ends in SUFFIX and waits for NEEDLE in the editor. */
export async function openNoteFromList(suffix, needle) {
  const row = await element(`[data-testid="note-list-rows"] [data-note-path$="${suffix}"]`);
  await session().elementClick(row);
  await until(`the editor showing ${suffix}`, async () => (await editorText()).includes(needle));
}

/** Runs a palette entry as a person does: open the palette, type its label, Enter. */
export async function runPaletteEntry(label, id) {
  await dispatchAppCommand('view-command-palette');
  await element('[data-testid="command-palette-input"]');
  await typeKeys(label);
  await until(`${id} first in the palette`, async () => (await run("return document.querySelector('[data-testid=\"command-palette-row\"]')?.getAttribute('data-command-id')")) === id);
  await typeKeys(KEY.enter);
}

/** Sends an app command as the menu or palette would. */
export async function dispatchAppCommand(id) {
  await run('window.__veltoTest.dispatchAppCommand(arguments[0])', [id]);
}

// ---- real key presses --------------------------------------------------------------------

let markedWindows = 0;

/**
 * Presses KEYS as a keyboard does, through the X server (xdotool over XTEST), in the window
 * the session drives: the driver's key actions reach the page without passing GTK, so the
 * window's accelerators (the menu's Ctrl+Q, Ctrl+Shift+V, Ctrl+\ …) never see them; these
 * pass them first. KEYS are xdotool's names, several separated by spaces: 'ctrl+shift+v',
 * 'ctrl+backslash', 'ctrl+q'. The window is found by a title of its own, set for the moment
 * of the search (the run may have other instances on the screen), then given the input focus.
 */
export async function realKeys(keys) {
  await inRealWindow('key', '--clearmodifiers', ...keys.split(/\s+/).filter(Boolean));
}

/** Types TEXT through the X server, key by key as a person types (xdotool's own pace). */
export async function realType(text) {
  await inRealWindow('type', '--clearmodifiers', '--delay', '40', '--', text);
}

/** Gives the session's window the X input focus, then runs one xdotool command on it. */
async function inRealWindow(...command) {
  const s = session();
  const title = await invoke(s, 'plugin:window|title');
  const mark = `velto-e2e-keys-${process.pid}-${++markedWindows}`;
  await invoke(s, 'plugin:window|set_title', { value: mark });
  let found;
  try {
    found = await until(`the X window titled ${mark}`, async () => {
      const r = spawnSync('xdotool', ['search', '--onlyvisible', '--name', `^${mark}$`], { env, encoding: 'utf8' });
      if (r.error) throw new Error(`xdotool: ${r.error.message} (scripts/install-deps installs it)`);
      return r.stdout.trim().split('\n').filter(Boolean)[0];
    });
  } finally {
    await invoke(s, 'plugin:window|set_title', { value: title.ok ? title.value : '' });
  }
  const xdo = (...args) => {
    const r = spawnSync('xdotool', args, { env, encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`xdotool ${args.join(' ')}: ${r.stderr}`);
  };
  xdo('windowfocus', '--sync', found);
  xdo(...command);
}
