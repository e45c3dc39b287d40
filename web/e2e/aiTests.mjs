// Browser-mode scenarios of the AI workspace, its chats and the MCP set-up.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { ANY_ROW, showRow } from './listRows.mjs';
import { assert, openMain, whenMockReady } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('ai');

const REPO = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const VAULT = '/Users/mock/demo-vault-v2';

const openApp = (context, base, errors, path = '/') => openMain(context, base, errors, { path });

async function openWorkspace(page) {
  await page.click('[data-testid="ai-workspace-floating-button"]');
  await page.waitForSelector('[data-testid="ai-workspace"] [data-testid="agent-input"]');
}

const visibleChat = '[data-testid="ai-workspace-chat"]:not([hidden])';

async function typePrompt(page, text) {
  await page.click(`${visibleChat} [data-testid="agent-input"]`);
  await page.keyboard.type(text);
}

async function send(page, text) {
  await typePrompt(page, text);
  await page.keyboard.press('Enter');
}

const answers = (page) => page.$$eval(`${visibleChat} [data-testid="ai-answer"] .ai-markdown`, (els) => els.map((e) => e.textContent));

export const AI_TESTS = [
  {
    name: 'ai: a canned reply, then a scripted stream with reasoning and tool cards',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors);
      await page.click(ANY_ROW);
      await openWorkspace(page);
      await page.waitForSelector('[data-testid="context-bar"]');
      await send(page, 'What is this note about?');
      await page.waitForFunction(() => document.querySelector('[data-testid="ai-answer"]')?.textContent.includes('What is this note about?'));

      await page.evaluate(() => {
        window.__mockAiStream = [
          { kind: 'ThinkingDelta', text: 'Looking at the note first.' },
          { kind: 'ToolStart', tool_name: 'Read', tool_id: 'r1', input: '{"file_path":"/Users/mock/demo-vault-v2/a.md"}', delayMs: 20 },
          { kind: 'ToolDone', tool_id: 'r1', output: 'line one' },
          { kind: 'ToolStart', tool_name: 'Bash', tool_id: 'b1', input: '{"command":"ls"}' },
          { kind: 'ToolDone', tool_id: 'b1', output: 'a.md' },
          { kind: 'TextDelta', text: 'Hello world.It links to [[Website Redesign]].' },
          { kind: 'Done' },
        ];
      });
      await send(page, 'Read it');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-answer"]').length === 2);
      const texts = await answers(page);
      assert(texts[1] === 'Hello world. It links to Website Redesign.', `streamed answer: ${texts[1]}`);
      await page.click(`${visibleChat} [data-testid="ai-tools-toggle"] >> nth=-1`);
      const cards = await page.$$eval(`${visibleChat} [data-testid="ai-action-card"]`, (els) => els.map((e) => `${e.dataset.tool}:${e.dataset.status}`));
      assert(cards.join(',') === 'Read:done,Bash:done', `cards: ${cards}`);
      await page.click(`${visibleChat} [data-testid="ai-action-card"] >> nth=0 >> [role="button"]`);
      await page.waitForSelector('.ai-action-card__box');
      await page.click(`${visibleChat} [data-testid="ai-reasoning-toggle"] >> nth=-1`);
      await page.waitForSelector('[data-testid="ai-reasoning"]');
      await page.screenshot({ path: join(out, 'ai-panel-light.png') });
      await page.click('[data-testid="theme-toggle"]');
      await page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark');
      await page.screenshot({ path: join(out, 'ai-panel-dark.png') });

      // The answer's wikilink opens the note.
      await page.click(`${visibleChat} .chat-wikilink`);
      await page.waitForFunction(() => document.querySelector('[data-testid="context-bar"]')?.textContent.includes('Website Redesign'));

      // The context carries the list as the user sees it: the Projects section, filtered by type.
      await page.click('[data-section-type="Project"]');
      await page.evaluate(() => {
        window.__mockAiStream = (request) => {
          window.__sentSystemPrompt = request.system_prompt;
          return [{ kind: 'TextDelta', text: 'Noted.' }, { kind: 'Done' }];
        };
      });
      await send(page, 'Which projects are there?');
      const prompt = await page.waitForFunction(() => window.__sentSystemPrompt).then((h) => h.jsonValue());
      const snapshot = JSON.parse(prompt.slice(prompt.indexOf('```json\n') + 8, prompt.lastIndexOf('\n```')));
      const projects = await page.$eval('[data-section-type="Project"]', (e) => Number(e.textContent.match(/\d+/)?.[0]));
      assert(snapshot.noteList.length === 100 && snapshot.noteList.every((item) => item.type === 'Project'), `list: ${JSON.stringify(snapshot.noteList.slice(0, 3))}`);
      assert(snapshot.noteListTruncated?.total === projects, `truncated: ${JSON.stringify(snapshot.noteListTruncated)} of ${projects}`);
      assert(snapshot.noteListFilter?.type === 'Project', `filter: ${JSON.stringify(snapshot.noteListFilter)}`);
    },
  },

  {
    name: 'ai: the composer shows chips, removes them whole, and takes only text',
    async run({ context, base, errors }) {
      const page = await openApp(context, base, errors);
      await openWorkspace(page);
      const input = `${visibleChat} [data-testid="agent-input"]`;
      await typePrompt(page, 'Compare [[');
      await page.waitForSelector('[data-testid="ai-wikilink-suggestions"] li');
      const all = await page.$$eval('[data-testid="ai-wikilink-suggestions"] li', (els) => els.length);
      assert(all === 10, `"[[" shows the first 10 notes: ${all}`);
      await page.keyboard.type('website');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-wikilink-suggestions"] li').length === 1);
      await page.keyboard.press('ArrowDown');
      await page.keyboard.press('Enter');
      await page.waitForSelector(`${input} [data-chip-target="website-redesign"]`);
      await page.keyboard.press('Backspace');
      await page.waitForFunction((sel) => !document.querySelector(`${sel} [data-chip-target]`) && document.querySelector(sel).textContent === 'Compare ', input);

      await page.keyboard.type('one');
      await page.keyboard.press('Shift+Enter');
      await page.keyboard.type('two');
      assert(await page.$$eval(`${visibleChat} [data-testid="ai-message"]`, (els) => els.length) === 0, 'Shift+Enter sent the prompt');
      // Enter while an input method composes never sends.
      await page.$eval(input, (el) => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', isComposing: true, bubbles: true })));
      await page.$eval(input, (el) => el.dispatchEvent(new KeyboardEvent('keydown', { key: 'Process', keyCode: 229, bubbles: true })));
      assert(await page.$$eval(`${visibleChat} [data-testid="ai-message"]`, (els) => els.length) === 0, 'IME Enter sent the prompt');

      const before = await page.$eval(input, (el) => el.textContent);
      await page.$eval(input, (el) => {
        const data = new DataTransfer();
        data.items.add(new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' }));
        el.dispatchEvent(new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }));
      });
      await page.waitForFunction(() => document.querySelector('[data-testid="toast"]')?.textContent === 'Only text paste is supported in the AI composer right now.');
      assert(await page.$eval(input, (el) => el.textContent) === before, 'an image paste changed the composer');

      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('[data-testid="ai-message"] .ai-message__prompt-text')?.textContent === 'Compare one\ntwo');
    },
  },
  {
    name: 'ai: answer links never navigate the page; javascript: links are inert',
    async run({ context, base, errors }) {
      const page = await openApp(context, base, errors);
      await openWorkspace(page);
      await page.evaluate(() => {
        window.__mockAiStream = [{ kind: 'TextDelta', text: '[bad](javascript:alert(1)) [site](https://example.com/x) [rel](notes/x.md) `[[Alpha]]`' }, { kind: 'Done' }];
      });
      await send(page, 'links');
      await page.waitForSelector(`${visibleChat} [data-testid="ai-answer"] a`);
      const hrefs = await page.$$eval(`${visibleChat} [data-testid="ai-answer"] a`, (els) => els.map((a) => a.getAttribute('href')));
      assert(hrefs[0] === null && hrefs[1] === 'https://example.com/x', `hrefs: ${JSON.stringify(hrefs)}`);
      assert(await page.$eval(`${visibleChat} [data-testid="ai-answer"] code`, (el) => el.textContent) === '[[Alpha]]', 'a wikilink in code stayed literal');
      const url = page.url();
      await context.route('https://example.com/**', (route) => route.fulfill({ body: 'outside' }));
      for (const index of [0, 1, 2]) await page.click(`${visibleChat} [data-testid="ai-answer"] a >> nth=${index}`);
      assert(page.url() === url, `the page navigated to ${page.url()}`);
      assert(await page.evaluate(() => document.querySelector('[data-testid="main-app"]') !== null), 'the app is gone');
    },
  },
  {
    name: 'ai: chats renamed, forked, archived, restored and reordered survive a reload; two pages agree',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors);
      await openWorkspace(page);
      const tabs = () => page.$$eval('[data-testid="ai-chat-tab"]', (els) => els.map((e) => e.textContent));
      await send(page, 'First question');
      await page.waitForSelector(`${visibleChat} [data-testid="ai-answer"]`);
      await page.dblclick('[data-testid="ai-chat-tab"] >> nth=0');
      await page.fill('[data-testid="ai-chat-rename"]', 'Research');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelector('[data-testid="ai-chat-tab"]')?.textContent === 'Research');
      await page.hover(`${visibleChat} [data-testid="ai-answer"]`);
      await page.click(`${visibleChat} [aria-label="Fork chat from here"]`);
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-chat-tab"]').length === 2);
      assert(await page.$$eval(`${visibleChat} [data-testid="ai-message"]`, (els) => els.length) === 1, 'the fork carries the message');
      await page.click('[data-testid="ai-new-chat"]');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-chat-tab"]').length === 3);
      await send(page, 'Third chat');
      await page.waitForSelector(`${visibleChat} [data-testid="ai-answer"]`);
      // Drag the third tab onto the first.
      const from = await page.locator('[data-testid="ai-chat-tab"] >> nth=2').boundingBox();
      const to = await page.locator('[data-testid="ai-chat-tab"] >> nth=0').boundingBox();
      await page.mouse.move(from.x + 10, from.y + from.height / 2);
      await page.mouse.down();
      await page.mouse.move(from.x + 2, from.y + from.height / 2, { steps: 3 });
      await page.mouse.move(to.x + 5, to.y + to.height / 2, { steps: 10 });
      await page.mouse.up();
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-chat-tab"]')[1]?.textContent === 'Research');
      const order = await tabs();
      // Closing a chat with activity archives it.
      await page.click('[data-testid="ai-chat-tab"] >> nth=1 >> .ai-workspace__tab-close');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid="ai-chat-tab"]').length === 2);
      const afterClose = await tabs();
      // The chat list is written through the settings: wait until the browser backend holds it.
      await page.waitForFunction((n) => (JSON.parse(localStorage.getItem('velto:browser-backend-settings') || '{}').ai_workspace_conversations || []).filter((c) => c.archived).length === n, 1);
      await page.reload();
      await page.waitForSelector('[data-testid="main-app"]');
      await openWorkspace(page);
      const reloaded = await tabs();
      assert(JSON.stringify(reloaded) === JSON.stringify(afterClose), `after reload ${JSON.stringify(reloaded)}, before ${JSON.stringify(afterClose)} (order was ${JSON.stringify(order)})`);

      // The workspace window's list shows the archived chat and restores it; the main page follows.
      const other = await context.newPage();
      other.on('pageerror', (error) => errors.push(String(error)));
      await other.goto(`${base}/?window=ai-workspace&vault=${encodeURIComponent(VAULT)}`);
      await other.waitForSelector('[data-testid="ai-workspace"]');
      await other.click('[aria-label="Expand AI chat list"]');
      await other.click('[data-testid="ai-show-archived"]');
      await other.waitForSelector('[data-testid="ai-chat-row"]');
      assert(await other.$eval('[data-testid="ai-chat-row"]', (e) => e.textContent.includes('Research')), 'archived Research');
      await other.hover('[data-testid="ai-chat-row"]');
      await other.click('[data-testid="ai-chat-row"] [aria-label="Restore chat"]');
      await other.waitForFunction(() => [...document.querySelectorAll('[data-testid="ai-chat-row"]')].some((e) => e.textContent.includes('Research')));
      await other.screenshot({ path: join(out, 'ai-workspace-window.png') });
      // Messages sent in one page reach the other.
      await other.click('[data-testid="ai-chat-row"] >> text=Research');
      const researchId = await other.$eval('[data-testid="ai-chat-row"].is-active', (e) => e.dataset.chatId);
      await other.click(`${visibleChat} [data-testid="agent-input"]`);
      await other.keyboard.type('From the window');
      await other.keyboard.press('Enter');
      await page.waitForFunction((id) => {
        const chat = document.querySelector(`[data-testid="ai-workspace-chat"][data-chat-id="${id}"]`);
        return chat && [...chat.querySelectorAll('.ai-message__prompt-text')].some((e) => e.textContent === 'From the window');
      }, researchId);
    },
  },
  {
    name: 'ai: the MCP dialog connects, refreshes, copies, fails without a clipboard and disconnects',
    async run({ context, base, out, errors }) {
      await context.grantPermissions(['clipboard-read', 'clipboard-write']);
      const page = await openApp(context, base, errors);
      await page.evaluate(MOCKS.answerMcpRemove);
      const toast = (text) => page.waitForFunction((t) => document.querySelector('[data-testid="toast"]')?.textContent === t, text);
      const openDialog = async () => {
        await page.evaluate(() => window.__mockEmit('menu-event', 'vault-install-mcp'));
        await page.waitForSelector('#mcp-setup-dialog');
        await page.waitForFunction(() => document.querySelector('#mcp-config-snippet')?.textContent.includes('mcpServers'));
      };
      await openDialog();
      assert((await page.textContent('#mcp-setup-dialog')).includes('Manage External AI Tools'), 'manage title');
      await page.screenshot({ path: join(out, 'ai-mcp-dialog.png') });
      await page.click('#mcp-copy-config');
      await toast('Velto MCP config copied to clipboard');
      const copied = await page.evaluate(() => navigator.clipboard.readText());
      assert(copied.includes('"mcpServers"'), `clipboard: ${copied}`);
      await page.click('#mcp-setup-disconnect');
      await toast('Velto external AI tools disconnected successfully');
      await page.waitForSelector('#mcp-setup-dialog', { state: 'detached' });
      await openDialog();
      assert((await page.textContent('#mcp-setup-dialog')).includes('Set Up External AI Tools'), 'setup title');
      await page.click('#mcp-setup-connect');
      await toast('Velto external AI tools connected successfully');
      await page.waitForSelector('#mcp-setup-dialog', { state: 'detached' });
      await page.evaluate(MOCKS.answerMcpRefresh);
      await openDialog();
      await page.click('#mcp-setup-connect');
      await toast('Velto external AI tools setup refreshed successfully');
      await openDialog();
      await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }));
      await page.click('#mcp-copy-config');
      await toast('Copy MCP config failed: Clipboard API is unavailable');
    },
  },
  {
    name: 'ai: the window mode follows what the main page shows',
    async run({ context, base, out, errors }) {
      const main = await openApp(context, base, errors);
      await (await showRow(main, `${VAULT}/projects/website-redesign.md`)).click();
      await main.waitForSelector('[data-testid="rich-editor"] .bn-editor');
      const win = await context.newPage();
      win.on('pageerror', (error) => errors.push(String(error)));
      await win.goto(`${base}/?window=ai-workspace&vault=${encodeURIComponent(VAULT)}`);
      await win.waitForSelector('[data-testid="ai-workspace"] [data-testid="context-bar"]');
      assert((await win.textContent('[data-testid="context-bar"]')).includes('Website Redesign'), 'context of the main page');
      await (await showRow(main, `${VAULT}/projects/annual-report.md`)).click();
      await win.waitForFunction(() => document.querySelector('[data-testid="context-bar"]')?.textContent.includes('Annual Report'));
      await win.click(`${visibleChat} [data-testid="agent-input"]`);
      await win.keyboard.type('About [[');
      await win.waitForSelector('[data-testid="ai-wikilink-suggestions"] li');
      await win.keyboard.press('Escape');
      await win.screenshot({ path: join(out, 'ai-workspace-window-context.png') });
      // The fixture's context is larger than the stored copy may be: the window got it from
      // the channel, and storage holds nothing beyond 1 MiB.
      const stored = await win.evaluate(() => localStorage.getItem('velto:ai-workspace-window-context:v1') ?? '');
      assert(stored.length <= 1024 * 1024 && !stored.includes('"snippet"'), `stored context: ${stored.length} characters`);
    },
  },
  {
    name: 'ai: the MCP bridge drives highlight, open_note and vault_changed',
    async run({ context, base, errors }) {
      const require = createRequire(join(REPO, 'mcp-server', 'package.json'));
      const WebSocket = require('ws');
      const bridge = spawn(process.execPath, [join(REPO, 'mcp-server', 'ws-bridge.js')], {
        env: { ...process.env, WS_PORT: '9710', WS_UI_PORT: '9711', VAULT_PATH: VAULT, VELTO_UI_ORIGINS: new URL(base).origin },
        stdio: 'ignore',
      });
      try {
        const page = await openApp(context, base, errors);
        // A tool client on the tool port; retried until the bridge listens.
        let tool = null;
        for (let attempt = 0; attempt < 100 && !tool; attempt += 1) {
          tool = await new Promise((done) => {
            const ws = new WebSocket('ws://127.0.0.1:9710');
            ws.once('open', () => done(ws));
            ws.once('error', () => setTimeout(() => done(null), 100));
          });
        }
        assert(tool, 'the bridge did not listen');
        const sendAction = (message) => tool.send(JSON.stringify({ type: 'ui_action', ...message }));
        // The page reconnects every 3 s; keep asking until its highlight shows.
        await page.waitForFunction(() => document.querySelector('[data-testid="note-list"]') !== null);
        const deadline = Date.now() + 30_000;
        let highlighted = false;
        while (!highlighted && Date.now() < deadline) {
          sendAction({ action: 'highlight', element: 'notelist' });
          highlighted = await page.waitForFunction(() => document.querySelector('.app__note-list').classList.contains('ai-highlight'), null, { timeout: 1000 }).then(() => true, () => false);
        }
        assert(highlighted, 'the highlight never arrived');
        await page.waitForFunction(() => !document.querySelector('.app__note-list').classList.contains('ai-highlight'));
        sendAction({ action: 'open_note', path: 'projects/annual-report.md' });
        await page.waitForFunction(() => document.querySelector('[data-testid="rich-editor"]')?.textContent.includes('Annual Report'));
        const reloads = await page.evaluate(MOCKS.countListings);
        sendAction({ action: 'vault_changed' });
        await page.waitForFunction((n) => window.__veltoListCalls > n, reloads);
        tool.close();
      } finally {
        bridge.kill();
      }
    },
  },
  {
    name: 'ai: the palette turns a leading blank into a prompt with [[ note references, handed to the panel',
    async run({ context, base, out, errors }) {
      // The palette sends a prompt only while the default agent is installed.
      const agentInstalled = whenMockReady(MOCKS.defaultAgentInstalled);
      const page = await openMain(context, base, errors, { path: '/', init: [agentInstalled] });
      await page.keyboard.press('Control+k');
      await page.waitForSelector('[data-testid="command-palette-input"]');
      await page.keyboard.type(' ');
      const prompt = '[data-testid="command-palette"] [data-testid="command-palette-prompt"]';
      await page.waitForFunction((sel) => document.activeElement === document.querySelector(sel), prompt);
      // Backspace on the empty prompt goes back to the commands, the blank gone.
      await page.keyboard.press('Backspace');
      await page.waitForFunction(() => document.activeElement?.getAttribute('data-testid') === 'command-palette-input' && document.activeElement.value === '');
      await page.keyboard.type(' Summarise [[website red');
      await page.waitForSelector('[data-testid="command-palette"] [data-testid="ai-wikilink-suggestions"] li');
      await page.screenshot({ path: join(out, 'ai-palette-suggestions.png') });
      assert(!(await page.$('[data-testid="command-palette"] .palette__ai-hint')), 'the hint steps aside while suggestions are open');
      await page.keyboard.press('Enter');
      await page.waitForSelector(`${prompt} [data-chip-target]`);
      assert(await page.isVisible('[data-testid="command-palette"]'), 'choosing a suggestion keeps the palette open');
      await page.keyboard.type(' for me');
      await page.screenshot({ path: join(out, 'ai-palette-prompt.png') });
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="command-palette"]', { state: 'detached' });
      await page.waitForSelector(`${visibleChat} .ai-message__ref`);
      const sent = await page.$eval(`${visibleChat} [data-testid="ai-message"]`, (el) => ({
        refs: [...el.querySelectorAll('.ai-message__ref')].map((b) => b.textContent),
        text: el.querySelector('.ai-message__prompt')?.textContent ?? '',
      }));
      assert(sent.refs.join() === 'Website Redesign', `references: ${sent.refs}`);
      assert(sent.text.includes('Summarise') && !sent.text.startsWith(' '), `prompt: ${sent.text}`);

      // Enter on an empty prompt closes the palette and sends nothing.
      await page.keyboard.press('Control+k');
      await page.waitForSelector('[data-testid="command-palette-input"]');
      await page.keyboard.type(' ');
      await page.waitForFunction((sel) => document.activeElement === document.querySelector(sel), prompt);
      await page.keyboard.press('Enter');
      await page.waitForSelector('[data-testid="command-palette"]', { state: 'detached' });
      assert((await page.$$(`${visibleChat} [data-testid="ai-message"]`)).length === 1, 'an empty prompt is not sent');
    },
  },
];
