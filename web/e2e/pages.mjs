// Opening the app for a flow: a page whose errors fail the flow, the flow's own scripts run
// before the app's, and the main window waited for until it lists notes.
import { ANY_ROW } from './listRows.mjs';

export function assert(condition, message) {
  if (!condition) throw new Error(message);
}

/**
 * A page script that runs install(arg) as soon as the browser backend's handlers and note
 * texts exist, so a flow's handlers are in place before the app's first request.
 */
export function whenMockReady(install, arg) {
  const wait = (run, value) => {
    const timer = setInterval(() => {
      if (!window.__mockHandlers || !window.__mockContent) return;
      clearInterval(timer);
      run(value);
    }, 0);
  };
  return { content: `(${wait})(${install}, ${JSON.stringify(arg ?? null)});` };
}

/** Newest created first: the fixture's own notes come before the generated ones. */
export const SORT_BY_CREATED = () => localStorage.setItem('velto-sort-preferences', JSON.stringify({ __list__: { option: 'created', direction: 'desc' } }));

/**
 * A new page of the context at path, its errors collected into errors. init: page scripts
 * (functions or {content}) that run before the app's own, in order; logConsole prints the
 * page's console.
 */
export async function openPage(context, base, errors, { path = '/', init = [], logConsole = false } = {}) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  if (logConsole) page.on('console', (m) => console.log('  [page]', m.type(), m.text().slice(0, 400)));
  for (const script of init) await page.addInitScript(script);
  await page.goto(`${base}${path}`);
  return page;
}

/**
 * Waits for the main window until it lists notes. ready: a further page condition to wait
 * for first; allNotes: the window opens on the Inbox, most flows start from All Notes.
 */
export async function waitForMain(page, { ready = null, allNotes = true } = {}) {
  await page.waitForSelector('[data-testid="main-app"]');
  await page.waitForFunction(() => window.__veltoFrontendReady === true);
  if (ready) await page.waitForFunction(ready);
  if (allNotes) await page.evaluate(() => window.__veltoTest.dispatchAppCommand('go-all-notes'));
  await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
}

/** openPage, then waitForMain. */
export async function openMain(context, base, errors, options = {}) {
  const page = await openPage(context, base, errors, options);
  await waitForMain(page, options);
  return page;
}
