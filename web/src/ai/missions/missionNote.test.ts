import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { expertEditsOf, noteSection } from './noteSection';
import { missionFields, missionPaymentStatus, readMissionFrontmatter } from './missionFields';
import { buildCertificate } from './certificate';
import { stepperPosition } from './MissionStepper';
import { parseMinutes } from './MissionSignDialog';

const FIXTURE = readFileSync(join(__dirname, 'fixtures', 'mission-note.md'), 'utf8');

describe('noteSection', () => {
  const text = ['# Title', '## A', 'a body', '### A1', 'sub', '## B  ', 'b body', '#### deep', 'still b', '### B1', 'b1', '## A', 'second A'].join('\n');
  it.each([
    ['A', 'a body\n### A1\nsub'],
    ['A1', 'sub'],
    ['B', 'b body\n#### deep\nstill b\n### B1\nb1'],
    ['B1', 'b1'],
    ['missing', ''],
    ['Title', ''],
  ])('%s', (title, body) => {
    expect(noteSection(text, title)).toBe(body);
  });

  it('keeps the bytes of CRLF text', () => {
    expect(noteSection('## A\r\none\r\ntwo\r\n## B\r\n', 'A')).toBe('one\r\ntwo');
  });
});

describe('expertEditsOf', () => {
  it.each([
    ['one changed body gives one edit', '### S1\nsame\n### S2\ndraft', '### S1\nsame\n### S2\nfinal', [{ section: 'S2', agentDraft: 'draft', humanFinal: 'final' }]],
    ['a removed draft section gives an empty final', '### S1\nx\n### Gone\ny', '### S1\nx', [{ section: 'Gone', agentDraft: 'y', humanFinal: '' }]],
    ['a new final section is compared with nothing', '', '### New\nz', [{ section: 'New', agentDraft: '', humanFinal: 'z' }]],
    ['only the first of a repeated title counts; text outside subsections is ignored', 'intro\n### S\na', 'other intro\n### S\na\n### S\nb', []],
  ])('%s', (_name, draft, final, edits) => {
    expect(expertEditsOf(draft, final)).toEqual(edits);
  });
});

describe('missionPaymentStatus', () => {
  it.each([
    [{ paymentStatus: '', paymentIntentId: 'pi_1' }, 'paid'],
    [{ paymentStatus: '', paymentIntentId: '' }, 'pending'],
    [{ paymentStatus: 'free', paymentIntentId: 'pi_1' }, 'free'],
    [{ paymentStatus: 'bogus', paymentIntentId: '' }, 'pending'],
  ] as const)('%j → %s', (fields, expected) => {
    expect(missionPaymentStatus(fields)).toBe(expected);
  });
});

describe('mission fields and stepper', () => {
  it('reads the fixture note', () => {
    const fields = missionFields(readMissionFrontmatter(FIXTURE), 'Audit for Acme');
    expect(fields).toMatchObject({ missionId: 'msn_fixture_01', missionStatus: 'in_review', priceEur: 300, paymentStatus: 'pending', expertTest: false });
    expect(missionFields({}, 'Fallback title')).toMatchObject({ missionStatus: 'draft', serviceTitle: 'Fallback title', priceEur: null });
  });

  it.each([['draft', 0], ['in_review', 1], ['delivered', 4], ['unknown', 0], ['failed', 5]])('%s is step %i', (status, position) => {
    expect(stepperPosition(status)).toBe(position);
  });

  it.each([['45', 45], ['0', null], ['-5', null], ['abc', null], ['1.5', null], [' 30 ', 30]])('minutes %j → %j', (text, minutes) => {
    expect(parseMinutes(text)).toBe(minutes);
  });
});

describe('certificate', () => {
  it('hashes the final section as stored and lists the expert edits', async () => {
    // sha256sum of the section's bytes, cut from the fixture with awk and sed.
    const certificate = await buildCertificate(FIXTURE, { expertName: 'Ada', signatureText: 'Signed.', auditDurationSeconds: 2700 }, { model: 'claude', durationMs: 1200, recordedAt: 0 });
    expect(certificate.sha256).toBe('d4c7e978b771261da8dde520d758cf4bb70a41c5863555eb35c29e774ae28c8a');
    expect(certificate.expertEdits).toEqual([
      { section: 'Méthodologie', agentDraft: 'Read the code.', humanFinal: 'Read the code, then run the tests — twice.' },
      { section: 'Brouillon du livrable', agentDraft: '', humanFinal: 'Café, naïve façade: UTF-8 matters.' },
      { section: 'Points de vigilance', agentDraft: 'None yet.', humanFinal: '' },
    ]);
    expect(certificate).toMatchObject({ agentModel: 'claude', agentDurationMs: 1200, auditDurationSeconds: 2700 });
    const untimed = await buildCertificate(FIXTURE, { expertName: 'Ada', signatureText: 'Signed.', auditDurationSeconds: 60 }, null);
    expect('agentModel' in untimed).toBe(false);
  });
});
