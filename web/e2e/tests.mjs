// The browser-mode scenarios. Each runs in a fresh browser context (empty storage).
import { presetOnboarded } from './firstRunPresets.mjs';
import { join } from 'node:path';
import { ANY_ROW } from './listRows.mjs';
import { assert, openPage, waitForMain as waitForMainWindow } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('shell');

const VAULT = '/Users/mock/demo-vault-v2';
const NOTE = `${VAULT}/projects/website-redesign.md`;

const openApp = (context, base, errors, path = '/') => openPage(context, base, errors, { path });

// Settings and the vault list are answered after the browser backend's delay.
const waitForMain = (page) => waitForMainWindow(page, { allNotes: false });

/** Puts the caret at the end of the first editor paragraph containing the text. */
async function clickEndOf(page, text) {
  const block = page.locator('.bn-editor .bn-inline-content', { hasText: text }).first();
  await block.click();
  await page.keyboard.press('End');
}

/** Picks the interface language in the settings panel and saves it. */
async function chooseLanguage(page, code) {
  await page.click('[data-testid="status-settings"]');
  await page.waitForSelector('[data-testid="settings-language"]');
  await page.selectOption('[data-testid="settings-language"]', code);
  await page.click('[data-testid="settings-save"]');
  await page.waitForSelector('[data-testid="app-settings"]', { state: 'detached' });
}

const rootTheme = (page) => page.evaluate(() => ({
  theme: document.documentElement.getAttribute('data-theme'),
  dark: document.documentElement.classList.contains('dark'),
  stored: localStorage.getItem('velto-theme'),
}));

export const TESTS = [
  {
    name: 'start page renders in light and dark with the build label',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors);
      await waitForMain(page);
      await page.waitForFunction(() => document.querySelector('[data-testid="build-number"]')?.textContent === 'bDEV');
      const fontLink = await page.evaluate(() => [...document.querySelectorAll('link[rel="stylesheet"]')].map((l) => l.getAttribute('href')));
      assert(fontLink.includes('/fonts/fonts.css'), `bundled font stylesheet missing: ${fontLink}`);
      const origins = await page.evaluate(() => [...document.querySelectorAll('link, script[src]')]
        .map((el) => el.href || el.src).filter(Boolean).map((href) => new URL(href, location.href).origin));
      assert(origins.every((origin) => origin === new URL(base).origin), `a resource is not local: ${origins}`);
      await page.click(ANY_ROW);
      await page.waitForSelector('[data-testid="rich-editor"] .bn-editor');
      await page.evaluate(() => document.fonts.ready);
      const family = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
      assert(family.startsWith('Inter'), `body font is ${family}`);
      assert(await page.evaluate(() => document.fonts.check('14px Inter')), 'Inter did not load from the bundle');
      let theme = await rootTheme(page);
      assert(theme.theme === 'light' && !theme.dark, `expected light, got ${JSON.stringify(theme)}`);
      await page.screenshot({ path: join(out, 'start-page-light.png') });

      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      theme = await rootTheme(page);
      assert(theme.dark && theme.stored === 'dark', `toggle to dark: ${JSON.stringify(theme)}`);
      const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
      assert(bg === 'rgb(31, 30, 27)', `dark background is ${bg}`);
      await page.screenshot({ path: join(out, 'start-page-dark.png') });
    },
  },
  {
    name: 'stored theme paints first; theme_mode wins over it and survives a reload',
    async run({ context, base, errors }) {
      const page = await openApp(context, base, errors);
      await waitForMain(page);
      await page.evaluate(() => localStorage.setItem('velto-theme', 'dark'));
      await page.reload();
      await waitForMain(page);
      let theme = await rootTheme(page);
      assert(theme.theme === 'dark' && theme.dark, `stored dark, no theme_mode: ${JSON.stringify(theme)}`);

      // Toggling saves theme_mode "light"; a stale stored "dark" then loses to it.
      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
      await page.evaluate(() => localStorage.setItem('velto-theme', 'dark'));
      await page.reload();
      await waitForMain(page);
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'light');
      theme = await rootTheme(page);
      assert(theme.theme === 'light' && theme.stored === 'light', `theme_mode light must win: ${JSON.stringify(theme)}`);

      await page.evaluate(() => localStorage.setItem('velto-theme', 'Dark'));
      const fresh = await context.newPage();
      await fresh.route('**/assets/*.js', (route) => route.abort());
      await fresh.goto(base);
      const bootstrap = await rootTheme(fresh);
      assert(bootstrap.theme === 'light', `"Dark" is not a stored mode: ${JSON.stringify(bootstrap)}`);
    },
  },
  {
    name: 'switching to fr-FR shows French text and survives a reload',
    async run({ context, base, errors }) {
      const page = await openApp(context, base, errors);
      await waitForMain(page);
      const english = await page.textContent('[data-testid="editor"]');
      assert(english.includes('Select a note to start editing'), `English empty text: ${english}`);
      await chooseLanguage(page, 'fr-FR');
      await page.waitForFunction(() => document.documentElement.lang === 'fr-FR');
      const french = await page.textContent('[data-testid="editor"]');
      assert(french.includes('Sélectionnez une note'), `French empty text: ${french}`);
      await page.reload();
      await waitForMain(page);
      await page.waitForFunction(() => document.documentElement.lang === 'fr-FR');
      const again = await page.textContent('[data-testid="editor"]');
      assert(again.includes('Sélectionnez une note'), `French after reload: ${again}`);
      await page.click('[data-testid="status-settings"]');
      await page.waitForSelector('[data-testid="settings-language"]');
      assert(await page.inputValue('[data-testid="settings-language"]') === 'fr-FR', 'picker shows the choice');
      await page.keyboard.press('Escape');
      await chooseLanguage(page, 'system');
      await page.waitForFunction(() => document.documentElement.lang === 'en');
    },
  },
  {
    name: 'the locale follows the webview languages while ui_language is unset',
    async run({ browser, base, errors }) {
      const cases = [
        [['fr', 'en-US'], 'fr-FR'],
        [['fr-CA', 'en-US'], 'en'],
        [['pt', 'pt-BR'], 'pt-BR'],
        [['de-AT', 'it'], 'it-IT'],
        [['es-MX'], 'es-ES'],
      ];
      for (const [languages, expected] of cases) {
        const context = await browser.newContext();
        await presetOnboarded(context);
        await context.addInitScript((langs) => {
          Object.defineProperty(navigator, 'languages', { get: () => langs });
          Object.defineProperty(navigator, 'language', { get: () => langs[0] });
        }, languages);
        const page = await openApp(context, base, errors);
        await waitForMain(page);
        await page.waitForFunction((code) => document.documentElement.lang === code, expected, { timeout: 5000 })
          .catch(async () => {
            throw new Error(`${languages.join(',')} gave ${await page.evaluate(() => document.documentElement.lang)}, expected ${expected}`);
          });
        await context.close();
      }
    },
  },
  {
    name: 'a note window types in the rich editor, saves after the pause and on a page hide right after typing',
    async run({ context, base, errors }) {
      const query = new URLSearchParams({ window: 'note', path: NOTE, vault: VAULT, title: 'Website Redesign', windowLabel: 'note-1' });
      const page = await openApp(context, base, errors, `/?${query}`);
      await page.waitForSelector('[data-testid="note-window-editor"] .bn-editor');
      await page.waitForFunction(() => document.querySelector('.bn-editor')?.textContent.includes('Rebuild the marketing site'));
      assert(await page.title() === 'Website Redesign', `window title: ${await page.title()}`);
      await clickEndOf(page, 'Rebuild the marketing site');
      await page.keyboard.type(' Edited in its own window.');
      const before = await page.evaluate((p) => window.__mockContent[p], NOTE);
      assert(!before.includes('Edited in its own window.'), 'saved before the pause');
      await page.waitForFunction(() => document.querySelector('[data-testid="note-window-status"]')?.getAttribute('data-status') === 'clean'
        && window.__mockContent['/Users/mock/demo-vault-v2/projects/website-redesign.md'].includes('Edited in its own window.'));
      const after = await page.evaluate((p) => window.__mockContent[p], NOTE);
      assert(after.startsWith('---\ntype: Project\n'), 'the frontmatter changed');
      assert(after.includes('brand. Edited in its own window.\n'), `saved text: ${after}`);

      // Typing and the page going away at once: the editor's debounce and the queue's
      // delay are both cut short.
      await page.keyboard.type(' Last words.');
      await page.evaluate(() => window.dispatchEvent(new PageTransitionEvent('pagehide')));
      await page.waitForFunction((p) => window.__mockContent[p].includes('Last words.'), NOTE);
    },
  },
  {
    name: 'a note window without parameters finds its stored context; an unknown note is an error',
    async run({ context, base, errors }) {
      const page = await openApp(context, base, errors);
      await waitForMain(page);
      await page.evaluate(([note, vault]) => {
        localStorage.setItem('velto:note-window:note-7', JSON.stringify({ notePath: note, vaultPath: vault, noteTitle: 'Website Redesign' }));
      }, [NOTE, VAULT]);
      await page.goto(`${base}/?window=note&windowLabel=note-7`);
      await page.waitForSelector('[data-testid="note-window-editor"] .bn-editor');
      await page.waitForFunction(() => document.querySelector('.bn-editor')?.textContent.includes('Rebuild the marketing site'));

      await page.addInitScript(MOCKS.noNoteOnDisk);
      await page.goto(`${base}/?${new URLSearchParams({ window: 'note', path: '/nowhere/a.md', vault: '/nowhere', title: 'Lost' })}`);
      await page.waitForSelector('[data-testid="note-window-message"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="note-window-message"]')?.textContent !== '');
      const message = await page.textContent('[data-testid="note-window-message"]');
      assert(message === 'Could not open "Lost" in this window', `message: ${message}`);
    },
  },
  {
    name: 'two vaults keep separate UI configurations and the older keys move once',
    async run({ context, base, errors }) {
      const listFor = (active) => ({
        vaults: [{ label: 'A', path: '/vaults/A' }, { label: 'B', path: '/vaults/B' }],
        active_vault: active,
        hidden_defaults: [],
      });
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      // Set the older installation-wide keys on the origin before the app first runs.
      await page.goto(`${base}/favicon.svg`);
      await page.evaluate(() => {
        localStorage.setItem('velto:zoom-level', '120');
        localStorage.setItem('velto-view-mode', 'editor-list');
        localStorage.setItem('velto:tag-color-overrides', JSON.stringify({ urgent: 'red' }));
        localStorage.setItem('velto:status-color-overrides', '{}');
      });
      await page.addInitScript(MOCKS.vaultListFromSession);
      const recordOf = (active) => page.evaluate((key) => JSON.parse(localStorage.getItem(key) ?? 'null'), `velto:vault-config:${active}`);
      for (const active of ['/vaults/A', '/vaults/B', '/vaults/A']) {
        await page.evaluate((list) => sessionStorage.setItem('e2e-vault-list', JSON.stringify(list)), listFor(active));
        await page.goto(base);
        await page.waitForSelector('[data-testid="main-app"]');
        const label = active.slice(-1);
        await page.waitForFunction((l) => document.querySelector('[data-testid="status-vault-menu"]')?.textContent === l, label);
        const record = await recordOf(active);
        if (active === '/vaults/A') {
          assert(record && record.zoom === 1.2 && record.view_mode === 'editor-list', `A: ${JSON.stringify(record)}`);
          assert(record.tag_colors?.urgent === 'red', `A tag colours: ${JSON.stringify(record)}`);
          assert(record.status_colors === null, `an empty legacy object is not taken over: ${JSON.stringify(record)}`);
        } else {
          // The move happens once per installation: the second vault starts from the defaults.
          assert(record === null || (record.zoom === null && record.tag_colors === null), `B got A's values: ${JSON.stringify(record)}`);
        }
      }
      assert(await page.evaluate(() => localStorage.getItem('velto:config-migrated-to-vault')) === '1', 'migration flag');
    },
  },
  {
    name: 'the AI workspace window gets its floating frame in both themes',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors, '/?window=ai-workspace');
      await page.waitForSelector('[data-testid="ai-workspace-app"]');
      const frame = await page.evaluate(() => {
        const root = document.getElementById('root');
        const style = getComputedStyle(root);
        return { cls: document.documentElement.className, radius: style.borderTopLeftRadius, body: getComputedStyle(document.body).paddingTop };
      });
      assert(frame.cls.includes('ai-workspace-native-window'), `class: ${frame.cls}`);
      assert(frame.radius === '12px' && frame.body === '20px', `frame: ${JSON.stringify(frame)}`);
      await page.screenshot({ path: join(out, 'ai-workspace-light.png') });
    },
  },
  {
    name: 'inside a simulated native host: build label through the bridge, Linux chrome and its menu',
    async run({ browser, base, out, errors }) {
      const context = await browser.newContext({
        viewport: { width: 1200, height: 760 },
        userAgent: 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15',
      });
      // A stand-in for the script the desktop shell injects: it answers the commands the
      // page makes and records every call.
      // An onboarded user, as in every other context: the first-run screens, drawn over the
      // layout once the vault check has answered, are other flows' subject.
      await presetOnboarded(context);
      await context.addInitScript(() => {
        const calls = [];
        const answers = {
          get_build_number: 'Alpha 0.1.0',
          get_settings: { telemetry_consent: false },
          load_vault_list: { vaults: [], active_vault: null, hidden_defaults: [] },
          'plugin:window|is_maximized': false,
        };
        window.__veltoCalls = calls;
        window.__VELTO__ = Object.freeze({
          invoke: (cmd, args) => {
            calls.push({ cmd, args });
            return cmd in answers ? Promise.resolve(answers[cmd]) : Promise.reject(`Command ${cmd} not found`);
          },
          listen: () => () => {},
          channel: () => '__CHANNEL__:1',
          window: Object.freeze({ label: 'main', kind: 'main' }),
          platform: 'linux',
        });
      });
      const page = await context.newPage();
      page.on('pageerror', (error) => errors.push(String(error)));
      await page.goto(base);
      await page.waitForFunction(() => document.querySelector('[data-testid="build-number"]')?.textContent === 'Alpha 0.1.0');
      assert(await page.evaluate(() => document.body.classList.contains('linux-chrome')), 'body lacks linux-chrome');
      await page.waitForSelector('[data-testid="linux-titlebar"]');
      const grips = await page.$$eval('.linux-resize-grip', (els) => els.map((e) => e.getAttribute('data-direction')));
      assert(grips.length === 8, `resize grips: ${grips}`);
      await page.click('button[aria-label="Application menu"]');
      await page.click('.linux-menu__title:has-text("File")');
      await page.screenshot({ path: join(out, 'linux-chrome-menu.png') });
      await page.click('.linux-menu__item:has-text("New Note")');
      await page.click('button[aria-label="Minimize"]');
      const calls = await page.evaluate(() => window.__veltoCalls.map((c) => [c.cmd, c.args]));
      const menu = calls.find(([cmd]) => cmd === 'trigger_menu_command');
      assert(menu && menu[1].id === 'file-new-note', `menu call: ${JSON.stringify(calls)}`);
      const minimize = calls.find(([cmd]) => cmd === 'plugin:window|minimize');
      assert(minimize && minimize[1].label === 'main', `minimize call: ${JSON.stringify(calls)}`);
      assert(!calls.some(([cmd]) => cmd === 'list_vault'), 'no vault to list, none asked for');
      await context.close();
    },
  },
];
