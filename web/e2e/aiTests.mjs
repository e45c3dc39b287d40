// Browser-mode scenarios of the AI workspace, its chats and the MCP set-up.
import { join } from 'node:path';
import { ANY_ROW } from './listRows.mjs';

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

async function openApp(context, base, errors, path = '/') {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto(`${base}${path}`);
  await page.waitForSelector('[data-testid="main-app"]');
  await page.waitForFunction((row) => document.querySelectorAll(row).length > 0, ANY_ROW);
  return page;
}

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
    },
  },
];
