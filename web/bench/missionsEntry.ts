// The page side of bench/missions.mjs, served by the dev server so its imports resolve.
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { lineDiff } from '../src/ai/missions/lineDiff';
import { buildCertificate } from '../src/ai/missions/certificate';
import { MissionInspectorSection, type MissionInspectorProps } from '../src/ai/missions/MissionInspectorSection';
import { createTranslator } from '../src/i18n/translate';
import type { VaultEntry } from '../src/editor/normalize';

// The median of five runs: one run on a busy machine measures the scheduler.
async function time(fn: () => unknown, before: () => void = () => undefined): Promise<number> {
  const runs: number[] = [];
  for (let r = 0; r < 5; r += 1) {
    before();
    const t0 = performance.now();
    await fn();
    runs.push(performance.now() - t0);
  }
  return runs.sort((a, b) => a - b)[2];
}

const paragraph = (i: number, salt: string) => `Line ${i} of the deliverable, section ${i % 40}, with words ${salt} and more words to read.`;

export async function run() {
  // Two 2,000-line snapshots with edits spread through them.
  const sent = Array.from({ length: 2000 }, (_, i) => paragraph(i, 'alpha')).join('\n');
  const received = Array.from({ length: 2000 }, (_, i) => (i % 50 === 0 ? paragraph(i, 'beta') : i % 97 === 3 ? `Inserted ${i}` : paragraph(i, 'alpha'))).join('\n');
  const diffComputed = !lineDiff(sent, received).tooLarge;
  const diff = await time(() => lineDiff(sent, received));

  // A 1 MiB deliverable in ten subsections, its draft with half of them changed.
  const body = (salt: string) => Array.from({ length: 10 }, (_, s) => `### Part ${s}\n${Array.from({ length: 1000 }, (_, i) => paragraph(i, s % 2 ? salt : 'same')).join('\n')}`).join('\n\n');
  const note = `---\nmission_id: m\n---\n## Brouillon de l'agent\n\n${body('draft')}\n\n## Livrable final certifié\n\n${body('final')}\n`;
  const certificate = await time(() => buildCertificate(note, { expertName: 'A', signatureText: 'S', auditDurationSeconds: 60 }, null));

  // A 2 MiB mission note in the inspector's panels.
  const big = `---\ntype: Mission\nmission_id: msn_big\nmission_status: in_review\nservice_title: Audit\n---\n## Brief reçu\n\n${Array.from({ length: 10000 }, (_, i) => paragraph(i, 'brief')).join('\n')}\n\n## Pièces jointes\n\n- a.pdf\n\n${note.slice(note.indexOf('## Brouillon'))}${Array.from({ length: 4000 }, (_, i) => paragraph(i, 'tail')).join('\n')}`;
  const entry = { path: '/v/m.md', filename: 'm.md', title: 'Big', isA: 'Mission', properties: {}, fileKind: 'markdown' } as unknown as VaultEntry;
  const host = document.createElement('div');
  host.style.width = '360px';
  document.body.appendChild(host);
  const props = (text: string): MissionInspectorProps => ({
    entry, noteText: text, entries: [entry], vaultPath: '/v', settings: {}, saveSettings: async () => undefined,
    flushNote: async () => undefined, updateFrontmatter: async () => undefined, toast: () => undefined, t: createTranslator('en'), locale: 'en',
  });
  let root = createRoot(host);
  let n = 0;
  const first = await time(() => flushSync(() => root.render(createElement(MissionInspectorSection, props(`${big}\n${n++}`)))), () => {
    root.unmount();
    root = createRoot(host);
  });
  const redraw = await time(() => flushSync(() => root.render(createElement(MissionInspectorSection, props(`${big}\nOne more line typed ${n++}.`)))));
  const drawn = !!host.querySelector('[data-testid="mission-validation-panel"]');
  root.unmount();
  // The reference of this run: the UTF-8 bytes of the 2 MiB note, made and read back.
  const reference = await time(() => new TextDecoder().decode(new TextEncoder().encode(big)));
  return { diff, diffComputed, certificate, first, redraw, drawn, reference, sizes: { sent: sent.length, note: note.length, big: big.length } };
}
