// Browser-mode scenarios of the mission screens: mission notes and every mission command
// come from `__mockHandlers`, installed before the page's backend starts; each call is
// recorded in `window.__calls` in the order the page made it. The answers are typed, in
// mocks/missions.ts.
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { showRow } from './listRows.mjs';
import { assert, openMain, openPage } from './pages.mjs';
import { mockModule } from './mockModules.mjs';

const MOCKS = await mockModule('missions');

const HERE = dirname(fileURLToPath(import.meta.url));
const VAULT = '/Users/mock/demo-vault-v2';
const FIXTURE_NOTE = readFileSync(join(HERE, '..', 'src', 'ai', 'missions', 'fixtures', 'mission-note.md'), 'utf8');

// The final section cut from the text by lines, outside the code under test.
function finalSectionSha(text) {
  const lines = text.split('\n');
  const start = lines.indexOf('## Livrable final certifié') + 1;
  let end = lines.findIndex((l, i) => i >= start && l.startsWith('## '));
  if (end < 0) end = lines.length;
  return createHash('sha256').update(lines.slice(start, end).join('\n').trim(), 'utf8').digest('hex');
}

const mission = (slug, frontmatter, body = '') => ({
  path: `${VAULT}/missions/${slug}.md`,
  title: slug,
  text: `---\ntype: Mission\n${Object.entries(frontmatter).map(([k, v]) => `${k}: ${v}`).join('\n')}\n---\n# ${slug}\n\n${body}`,
  properties: frontmatter,
});

const MISSIONS = [
  mission('m-draft', { mission_id: 'msn_draft', mission_status: 'draft' }),
  { ...mission('m-review', {}), text: FIXTURE_NOTE, properties: { mission_id: 'msn_fixture_01', mission_status: 'in_review' } },
  mission('m-paid', { mission_id: 'msn_paid', mission_status: 'paid', payment_intent_id: 'pi_1' }, '## Livrable final certifié\n\nDone.\n'),
  mission('m-failed', { mission_id: 'msn_failed', mission_status: 'failed' }),
  mission('m-certified', {
    mission_id: 'msn_cert', mission_status: 'certified', certified_at: '2026-05-04T10:00:00Z', delivered_at: '2026-05-05T10:00:00Z',
    signature: 'sig', expert_address: 'abcdef0123456789', expert_test: 'true', client_email: 'client@example.com',
  }),
  { path: `${VAULT}/people/zoe.md`, title: 'Zoe Client', isA: 'Person', text: '---\ntype: Person\nemail: zoe@example.com\ncontact_address: relay-zoe\n---\n# Zoe Client\n', properties: { email: 'zoe@example.com', contact_address: 'relay-zoe' } },
];

async function openApp(context, base, errors, { missions = MISSIONS, init, onboarded = true } = {}) {
  // On the context: a reload and every window of the flow get the same backend.
  await context.addInitScript(MOCKS.installMissionBackend, missions);
  for (const script of [init ?? []].flat()) await context.addInitScript(script);
  if (onboarded) return openMain(context, base, errors);
  // Before the onboarding the window shows its first screen, not the list.
  const page = await openPage(context, base, errors);
  await page.waitForFunction(() => window.__veltoFrontendReady === true);
  await page.waitForSelector('[data-testid="ai-agents-onboarding-screen"]');
  return page;
}

async function openNote(page, path) {
  const row = await showRow(page, path);
  await row.click();
  await page.waitForFunction((p) => window.__veltoTest.activeTabPath?.() === p, path);
  if (!(await page.$('[data-testid="inspector-panel"]'))) await page.evaluate(() => window.__veltoTest.dispatchAppCommand('view-toggle-properties'));
  await page.waitForSelector('[data-testid="mission-inspector"]');
}

const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);
const text = (page, selector) => page.$eval(selector, (el) => el.textContent);
const waitToast = (page, message) => page.waitForFunction((m) => [...document.querySelectorAll('[data-testid="toast"]')].some((el) => el.textContent.includes(m)), message);

export const MISSION_TESTS = [
  {
    name: 'missions: stepper per status, payment, accept after typing, refuse, proof card',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors);
      for (const [slug, position] of [['m-draft', '0'], ['m-paid', '2'], ['m-failed', '5']]) {
        await openNote(page, `${VAULT}/missions/${slug}.md`);
        await page.waitForFunction((p) => document.querySelector('[data-testid="mission-cycle-stepper"]')?.dataset.position === p, position);
        // In the inspector's width every label's text is whole and meets no other label's.
        const labels = await page.$$eval('.mission-stepper__label', (els) => els.map((el) => {
          const range = document.createRange();
          range.selectNodeContents(el);
          const r = range.getBoundingClientRect();
          const box = el.closest('[data-testid="mission-inspector"]').getBoundingClientRect();
          return { left: r.left, right: r.right, top: r.top, bottom: r.bottom, inside: r.left >= box.left && r.right <= box.right && el.scrollWidth <= el.clientWidth };
        }));
        const meet = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        assert(labels.length === 5 && labels.every((a, i) => a.inside && labels.every((b, j) => j <= i || !meet(a, b))),
          `${slug}: stepper labels ${JSON.stringify(labels)}`);
        await page.locator('[data-testid="mission-cycle-stepper"]').screenshot({ path: join(out, `mission-stepper-${slug}.png`) });
        const failedLine = await page.$('[data-testid="mission-cycle-stepper-failed"]');
        assert(!!failedLine === (slug === 'm-failed'), `${slug}: failed line`);
        assert(!(await page.$('[data-testid="prepare-mission-button"]')), `${slug}: no AI draft outside in_review`);
      }
      assert(await page.$('[data-testid="mission-delivery-pending"]') === null, 'failed mission shows no delivery notice');

      // Refuse a draft: the status call, then the frontmatter written by the host.
      await openNote(page, `${VAULT}/missions/m-draft.md`);
      await page.click('[data-testid="mission-refuse"]');
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'mission_update_status' && c.args.status === 'failed'));
      await page.waitForFunction(() => /mission_status: "?failed/.test(window.__mockContent[`/Users/mock/demo-vault-v2/missions/m-draft.md`]));

      // Typing, then a payment pick: the pending text is saved before the backend rewrites the note.
      const review = `${VAULT}/missions/m-review.md`;
      await openNote(page, review);
      assert(await text(page, '[data-testid="mission-payment-trigger"]') === 'Pending ', 'pending payment');
      await page.click('.bn-editor h1');
      await page.keyboard.press('End');
      await page.keyboard.type(' typed');
      await page.click('[data-testid="mission-payment-trigger"]');
      await page.click('[data-testid="mission-payment-action-paid"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="mission-payment-trigger"]')?.dataset.payment === 'paid');
      const order = await page.evaluate((p) => window.__calls.filter((c) => (c.cmd === 'save_note_content' && c.args.path === p && c.args.content.includes('typed')) || c.cmd === 'mission_update_payment_status').map((c) => c.cmd), review);
      assert(order[0] === 'save_note_content' && order.includes('mission_update_payment_status'), `save before payment: ${order}`);
      assert((await calls(page, 'mission_update_payment_status'))[0].args.notePath === review, 'payment call path');

      await page.click('[data-testid="mission-payment-trigger"]');
      await page.click('[data-testid="mission-payment-action-pending"]');
      await page.waitForSelector('[data-testid="mission-accept"]');
      await page.click('[data-testid="mission-accept"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="mission-status-line"]')?.textContent.includes('ready for manual billing'));
      const last = (await calls(page, 'mission_update_payment_status')).at(-1);
      assert(last.args.status === 'manual', `accept sets manual: ${JSON.stringify(last)}`);
      await page.screenshot({ path: join(out, 'mission-panel.png') });

      await openNote(page, `${VAULT}/missions/m-certified.md`);
      await page.waitForSelector('[data-testid="mission-proof-card"]');
      const proof = await text(page, '[data-testid="mission-proof-card"]');
      assert(proof.includes('Certified on 05/04/2026') && proof.includes('Test identity') && proof.includes('abcdef0123…'), `proof card: ${proof}`);
    },
  },
  {
    name: 'missions: AI draft in a safe chat, and the signed certificate equal to the golden',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors);
      const review = `${VAULT}/missions/m-review.md`;
      await openNote(page, review);
      await page.click('[data-testid="prepare-mission-button"]');
      await page.waitForSelector('[data-testid="ai-workspace-chat"]:not([hidden]) [data-testid="ai-permission-picker"][data-mode="safe"]');

      await page.evaluate(MOCKS.answerCertifyDelivered);
      await page.click('[data-testid="open-certify-dialog"]');
      await page.waitForSelector('[data-testid="certify-expert-name"]');
      await page.fill('[data-testid="certify-expert-name"]', 'Ada Lovelace');
      const statement = await page.inputValue('[data-testid="certify-signature"]');
      assert(/^Reviewed and signed by Ada Lovelace on \d{4}-\d{2}-\d{2}\.$/.test(statement), `statement: ${statement}`);
      for (const bad of ['0', '-5', 'abc']) {
        await page.fill('[data-testid="certify-duration"]', bad);
        await page.click('[data-testid="certify-submit"]');
        await page.waitForFunction(() => document.querySelector('[data-testid="certify-error"]')?.textContent === 'Time spent reviewing must be a positive number.');
        assert((await calls(page, 'certify_mission')).length === 0, `minutes ${bad} send nothing`);
      }
      await page.fill('[data-testid="certify-duration"]', '45');
      await page.screenshot({ path: join(out, 'mission-sign-dialog.png') });
      await page.click('[data-testid="certify-submit"]');
      await page.waitForSelector('[data-testid="mission-sign-dialog"]', { state: 'detached' });
      const [call] = await calls(page, 'certify_mission');
      const stored = await page.evaluate((p) => window.__mockContent[p], review);
      assert(JSON.stringify(call.args) === JSON.stringify({
        missionId: 'msn_fixture_01',
        vaultPath: VAULT,
        localOnly: true,
        certificate: {
          sha256: finalSectionSha(stored),
          expertName: 'Ada Lovelace',
          expertEdits: [
            { section: 'Méthodologie', agentDraft: 'Read the code.', humanFinal: 'Read the code, then run the tests — twice.' },
            { section: 'Brouillon du livrable', agentDraft: '', humanFinal: 'Café, naïve façade: UTF-8 matters.' },
            { section: 'Points de vigilance', agentDraft: 'None yet.', humanFinal: '' },
          ],
          auditDurationSeconds: 2700,
          signatureText: statement,
        },
      }), `certify payload: ${JSON.stringify(call.args)}`);
      assert(finalSectionSha(stored) === 'd4c7e978b771261da8dde520d758cf4bb70a41c5863555eb35c29e774ae28c8a', 'fixture hash');
      await page.waitForFunction(() => document.querySelector('[data-testid="mission-status-line"]')?.textContent === 'Sent to your client.');
      await page.waitForFunction(() => window.__calls.some((c) => c.cmd === 'save_settings' && c.args.settings.expert_display_name === 'Ada Lovelace'));
      await page.waitForFunction((p) => /mission_status: "?delivered/.test(window.__mockContent[p]), review);
    },
  },
  {
    name: 'missions: cycle events, reader diff with remote image as a link, report, progress note across a note switch',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors, {
        init: MOCKS.answerMissionCycle,
      });
      const review = `${VAULT}/missions/m-review.md`;
      await openNote(page, review);
      await page.waitForSelector('[data-testid="mission-cycle-event-updated"]');
      assert(await text(page, '[data-testid="mission-cycle-version"]') === 'v2', 'version');
      assert((await text(page, '[data-testid="mission-partner-identity"]')).includes('#abc123'), 'pinned key');
      assert((await text(page, '[data-testid="mission-cycle-event-signature_rejected"]')).includes('not a date · Bad signature'), 'unreadable time kept');
      assert((await text(page, '[data-testid="mission-progress-ai"]')).includes('1h 30m of supervised AI assistance'), 'supervised time');
      await page.waitForFunction(() => document.querySelector('[data-testid="mission-progress-draft"]')?.value === 'Saved progress.');

      await page.click('[data-testid="mission-cycle-open-reader"]');
      await page.waitForSelector('[data-testid="mission-cycle-reader-diff"]');
      const changed = await page.$$eval('.mission-diff__word', (els) => els.map((e) => `${e.className.includes('is-removed') ? '-' : '+'}${e.textContent}`));
      assert(changed.join(',') === '-billing,+payment', `word marks: ${changed}`);
      await page.screenshot({ path: join(out, 'mission-reader-diff.png') });
      await page.click('[data-testid="mission-reader-tab-received"]');
      await page.waitForSelector('[data-testid="mission-reader-received"] [data-image-link]');
      assert(await page.$('[data-testid="mission-cycle-reader"] img') === null, 'no remote image is loaded');
      await page.screenshot({ path: join(out, 'mission-reader-received.png') });
      await page.keyboard.press('Escape');

      await page.click('[data-testid="mission-cycle-generate-report"]');
      await page.waitForSelector('[data-testid="mission-semantic-report"]');
      assert((await text(page, '[data-testid="mission-semantic-report"]')).includes('Agent unavailable. Showing structured fallback: agent missing'), 'fallback line');

      await page.fill('[data-testid="mission-progress-draft"]', 'Half-written note');
      await openNote(page, `${VAULT}/missions/m-draft.md`);
      await openNote(page, review);
      await page.waitForFunction(() => document.querySelector('[data-testid="mission-progress-draft"]')?.value === 'Half-written note');
      await page.click('[data-testid="mission-progress-save"]');
      await page.waitForSelector('[data-testid="mission-progress-saved"]');
      const [saved] = await calls(page, 'mission_work_draft_save');
      assert(saved.args.markdown === 'Half-written note' && saved.args.missionId === 'msn_fixture_01', 'saved draft');
      await page.screenshot({ path: join(out, 'mission-cycle-panel.png') });
    },
  },
  {
    name: 'missions: send-brief and e-mail invitation dialogs',
    async run({ context, base, errors }) {
      const page = await openApp(context, base, errors);
      await openNote(page, `${VAULT}/people/zoe.md`);
      await page.click('[data-testid="open-send-brief-dialog"]');
      assert(await page.inputValue('[data-testid="send-brief-address"]') === 'relay-zoe', 'person relay address');
      assert(await page.inputValue('[data-testid="send-brief-method"]') === 'invite', 'person method');
      await page.fill('[data-testid="send-brief-address"]', ' ');
      await page.click('[data-testid="send-brief-send"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="send-brief-error"]')?.textContent === 'Add a recipient address before sending.');
      await page.fill('[data-testid="send-brief-address"]', ' relay-zoe ');
      await page.click('[data-testid="send-brief-send"]');
      await waitToast(page, 'Brief sent.');
      const [sent] = await calls(page, 'a2a_send_outbound_message');
      assert(sent.args.request.recipientAddress === 'relay-zoe' && sent.args.request.contactName === 'Zoe Client' && !('contextMarkdown' in sent.args.request), `request: ${JSON.stringify(sent.args)}`);

      // The mail program is the system's; the page only records the address it would open.
      await page.evaluate(MOCKS.answerInviteMint);
      await openNote(page, `${VAULT}/missions/m-certified.md`);
      await page.click('[data-testid="open-email-invite-dialog"]');
      assert(await page.inputValue('[data-testid="email-invite-email"]') === 'client@example.com', 'mission e-mail');
      await page.fill('[data-testid="email-invite-email"]', 'client@localhost');
      await page.click('[data-testid="email-invite-open-draft"]');
      await page.waitForFunction(() => document.querySelector('[data-testid="email-invite-error"]')?.textContent === 'Enter a valid email address.');
      await page.selectOption('[data-testid="email-invite-contact"]', `${VAULT}/people/zoe.md`);
      assert(await page.inputValue('[data-testid="email-invite-email"]') === 'zoe@example.com', 'picked contact');
      await page.click('[data-testid="email-invite-open-draft"]');
      await waitToast(page, 'Draft opened in your mail app.');
      const [minted] = await calls(page, 'invite_mint_for_mission');
      const [recorded] = await calls(page, 'mission_cycle_record_email_invite');
      assert(minted.args.request.recipientEmail === 'zoe@example.com' && minted.args.request.missionId === 'msn_cert', 'mint request');
      assert(recorded.args.recipientName === 'Zoe Client', 'recorded invite');
    },
  },
  {
    name: 'missions: invite links asked, queued before onboarding, resolved after, bad key dropped',
    async run({ context, base, errors }) {
      const resolved = `${VAULT}/missions/m-paid.md`;
      const page = await openApp(context, base, errors, {
        onboarded: false,
        init: [MOCKS.answerInviteResolve, () => {
          // The runner starts every context onboarded: this one starts before the onboarding.
          if (localStorage.getItem('velto-e2e-invite-fresh') !== '1') {
            localStorage.setItem('velto-e2e-invite-fresh', '1');
            localStorage.removeItem('velto:onboarding-flow-completed');
          }
        }],
      });
      const emit = (payload) => page.evaluate((p) => window.__mockEmit('velto://open-invite', p), payload);
      await emit({ token: 'tok1', missionId: null, key: 'key1' });
      await page.waitForSelector('[data-testid="invite-confirm-dialog"]');
      await page.click('[data-testid="invite-confirm-cancel"]');
      await page.waitForSelector('[data-testid="invite-confirm-dialog"]', { state: 'detached' });
      assert(await page.evaluate(() => localStorage.getItem('velto:pending-invite-token')) === null, 'cancel drops');

      await emit({ token: 'tok1', missionId: null, key: 'key1' });
      await page.click('[data-testid="invite-confirm-open"]');
      await waitToast(page, 'Invitation queued.');
      assert((await calls(page, 'invite_resolve_token')).length === 0, 'not resolved before onboarding');

      await page.evaluate(() => localStorage.setItem('velto:onboarding-flow-completed', '1'));
      await page.reload();
      await page.waitForFunction(() => window.__veltoFrontendReady === true && !!window.__mockHandlers);
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath?.() === p, resolved);
      await waitToast(page, 'Mission received.');
      const [call] = await calls(page, 'invite_resolve_token');
      assert(call.args.token === 'tok1' && call.args.key === 'key1', 'resolved the stored invite');
      assert(await page.evaluate(() => localStorage.getItem('velto:pending-invite-token')) === null, 'taken');

      await emit({ token: 'tok2', missionId: null, key: null });
      await page.click('[data-testid="invite-confirm-open"]');
      await waitToast(page, 'This invitation is not valid.');
      await page.evaluate(() => window.__mockEmit('velto://open-mission', 'msn_cert'));
      await page.waitForFunction((p) => window.__veltoTest.activeTabPath?.() === p, `${VAULT}/missions/m-certified.md`);
    },
  },
  {
    name: 'missions: publish steps with error and retry; find expert',
    async run({ context, base, out, errors }) {
      const page = await openApp(context, base, errors);
      await page.evaluate(MOCKS.answerProfilePublish);
      await page.evaluate(() => window.__veltoTest.startProfilePublish());
      await page.waitForSelector('[data-testid="publish-profile-preview"]');
      assert(await text(page, '[data-testid="publish-preview-url"]') === 'https://velto.app/a/a1b2c3d4e5f60718', 'preview url');
      assert((await page.$$('[data-testid="publish-preview-competency"]')).length === 3, 'three competencies');
      assert(await text(page, '[data-testid="publish-preview-more"]') === '+2 more', 'more line');
      assert(await text(page, '[data-testid="publish-preview-summary"]') === 'What skill 1 covers', 'the skill summary');
      await page.screenshot({ path: join(out, 'mission-publish-confirm.png') });
      await page.click('[data-testid="publish-confirm"]');
      await page.waitForSelector('[data-testid="publish-error-message"]');
      assert(await text(page, '[data-testid="publish-error-message"]') === 'Relay returned 502: bad gateway', 'error step');
      await page.click('[data-testid="publish-retry"]');
      await page.waitForSelector('[data-testid="publish-result-url"]');
      await page.screenshot({ path: join(out, 'mission-publish-success.png') });
      await page.click('[data-testid="publish-done"]');
      await page.waitForSelector('[data-testid="publish-profile-dialog"]', { state: 'detached' });

      await page.evaluate(() => window.__mockEmit('velto://open-find-expert', 'code'));
      await page.waitForSelector('[data-testid="find-expert-dialog"]');
      const shown = () => page.$$eval('[data-testid^="find-expert-service-"]', (els) => els.map((e) => e.dataset.testid.replace('find-expert-service-', '')));
      assert((await shown()).join(',') === 'revue-code-critique', `code: ${await shown()}`);
      await page.fill('[data-testid="find-expert-input"]', '');
      await page.waitForFunction(() => document.querySelectorAll('[data-testid^="find-expert-service-"]').length === 3);
      await page.screenshot({ path: join(out, 'mission-find-expert.png') });
      await page.fill('[data-testid="find-expert-input"]', 'zzz');
      await page.waitForSelector('text=No matching service.');
    },
  },
];
