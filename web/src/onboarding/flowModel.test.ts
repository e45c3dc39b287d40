import { describe, expect, it } from 'vitest';
import {
  buildSeedPayload, flowReducer, initialFlowState, initialProfileValues, scanUserContext,
  type FlowAction, type FlowLanguage, type OnboardingProfile, type OnboardingStep,
} from './flowModel';

const profile: OnboardingProfile = {
  displayName: 'Ann', companyName: '', email: 'ann@x.fr', country: 'FR', specialty: 'consulting-strategy',
  avatarDataUrl: 'data:image/png;base64,AA', bio: '', avatarSeed: '/v',
  scanInsights: { domains: [], skills: [], strengths: [], watchouts: [], diagnosticItems: [] },
};
const scan = { initialDraft: {}, fieldSources: {}, diagnosticItems: [] };

/** The steps a user walks through: each action applied in turn. */
function walk(language: FlowLanguage, connected: boolean): OnboardingStep[] {
  const actions: FlowAction[] = [
    connected ? { type: 'acceptCli' } : { type: 'skipCli' },
    { type: 'skipCompany' },
    { type: 'scanDone', result: scan },
    { type: 'acceptProfile', profile },
    { type: 'acceptPersona', persona: { needsExpert: true, offersExpertise: false } },
  ];
  let state = initialFlowState(language);
  const seen: OnboardingStep[] = [state.step];
  for (const action of actions) {
    const next = flowReducer(state, action);
    if (next.step !== state.step) seen.push(next.step);
    state = next;
  }
  return seen;
}

describe('the onboarding steps', () => {
  it.each<[FlowLanguage, boolean, string]>([
    ['fr-FR', true, 'cli siret scan profile persona terms'],
    ['fr-FR', false, 'cli siret profile persona terms'],
    ['en', true, 'cli scan profile persona terms'],
    ['en', false, 'cli profile persona terms'],
  ])('%s with an agent: %s', (language, connected, steps) => {
    expect(walk(language, connected).join(' ')).toBe(steps);
  });

  it('cancelling the scan returns to the AI screen and a late answer changes nothing', () => {
    const scanning = flowReducer(initialFlowState('en'), { type: 'acceptCli' });
    const cancelled = flowReducer(scanning, { type: 'cancelScan' });
    expect(cancelled.step).toBe('cli');
    expect(flowReducer(cancelled, { type: 'scanDone', result: scan })).toBe(cancelled);
    expect(flowReducer(cancelled, { type: 'scanProgress', stage: 'analyzing' }).scanStatus).toBe('preparing');
  });

  it('goes back from the profile to the company search in French and to the AI screen in English', () => {
    const frProfile = { ...initialFlowState('fr-FR'), step: 'profile' as const, pendingDuplicate: { address: 'a' } };
    expect(flowReducer(frProfile, { type: 'back' })).toMatchObject({ step: 'siret', pendingDuplicate: null });
    expect(flowReducer({ ...initialFlowState('en'), step: 'profile' }, { type: 'back' }).step).toBe('cli');
    expect(flowReducer({ ...initialFlowState('en'), step: 'scan' }, { type: 'back' }).step).toBe('scan');
  });
});

describe('what the flow derives', () => {
  const company = { siret: '123', raisonSociale: 'ACME', dirigeantName: 'Jean Dupont', ape: '62.01Z', apeLabel: 'Programmation' };

  it('tells the scan of the company, or nothing', () => {
    expect(scanUserContext(null)).toBeNull();
    expect(scanUserContext(company)).toEqual({ displayName: 'Jean Dupont', companyName: 'ACME', apeLabel: 'Programmation', siret: '123', country: 'FR' });
    expect(scanUserContext({ raisonSociale: 'B' })).toEqual({ companyName: 'B', country: 'FR' });
  });

  it('prefills the profile: the scan first, then the company, then the mail accounts', () => {
    const fromScan = { initialDraft: { specialty: 'legal-compliance', bio: 'Lawyer' }, fieldSources: { specialty: 'ai_scan' as const }, diagnosticItems: [] };
    const { values, sources } = initialProfileValues(fromScan, company, { primary: 'j@acme.fr', all: ['j@acme.fr'] }, null);
    expect(values).toEqual({ displayName: 'Jean Dupont', companyName: 'ACME', email: 'j@acme.fr', country: 'FR', specialty: 'legal-compliance', bio: 'Lawyer' });
    expect(sources).toEqual({ specialty: 'ai_scan', displayName: 'datagouv_lookup', companyName: 'datagouv_lookup', email: 'mail_native' });
    expect(initialProfileValues(null, company, { primary: null, all: [] }, null).values.specialty).toBe('technology-development');
    expect(initialProfileValues(null, null, { primary: null, all: [] }, { ...profile, displayName: 'Kept' }).values.displayName).toBe('Kept');
  });

  it('builds the seed payload with empty texts for missing fields and no insights when all lists are empty', () => {
    const terms = { acceptedAt: '2026-01-01T00:00:00.000Z', termsVersion: '1.0.1', privacyVersion: '1.0.1', termsCanonicalText: 'T', privacyCanonicalText: 'P' };
    const persona = { needsExpert: false, offersExpertise: true };
    const base = { vaultPath: '/v', language: 'fr-FR' as const, persona, terms, siretEnrichment: null, reuseAddress: null };
    expect(buildSeedPayload({ ...base, profile }).scanInsights).toBeNull();
    const withSkill = { ...profile, scanInsights: { ...profile.scanInsights, skills: [{ name: 'Audit', whenToEngage: ['early'] }], domains: [{ id: 'd' }] } };
    expect(buildSeedPayload({ ...base, profile: withSkill, reuseAddress: 'velto1x' })).toEqual({
      vaultPath: '/v',
      language: 'fr-FR',
      profile: { displayName: 'Ann', email: 'ann@x.fr', country: 'FR', specialty: 'consulting-strategy', avatarDataUrl: 'data:image/png;base64,AA', bio: '' },
      siretEnrichment: null,
      scanInsights: {
        domains: [{ id: 'd', shortLabel: '' }],
        skills: [{ name: 'Audit', summary: '', domainId: '', problemTreated: '', whenToEngage: ['early'], approach: [], deliverables: [], supportingServices: [], toolsUsed: [], proof: '' }],
        strengths: [], watchouts: [], diagnosticItems: [],
      },
      reuseAddress: 'velto1x',
      persona,
      terms,
    });
  });
});
