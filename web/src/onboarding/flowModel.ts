// The onboarding's state machine and the records it hands to the backend: step order,
// the scan's user context, the initial profile values and the seed payload.
import { domainForApeCode } from './profileRules';
import { safeLocalStorage } from './firstRun';

export type OnboardingStep = 'cli' | 'scan' | 'siret' | 'profile' | 'persona' | 'terms' | 'complete';
export type FlowLanguage = 'fr-FR' | 'en';
export type ScanStage = 'preparing' | 'scanning' | 'analyzing' | 'finishing';
export const SCAN_STAGES: readonly ScanStage[] = ['preparing', 'scanning', 'analyzing', 'finishing'];

export type FieldSource = 'ai_scan' | 'mail_native' | 'datagouv_lookup' | 'user_input';
export type ProfileField = 'avatar' | 'displayName' | 'companyName' | 'email' | 'specialty';
export type FieldSources = Partial<Record<ProfileField, FieldSource>>;

export interface SkillSummary {
  name: string;
  summary?: string;
  domainId?: string;
  problemTreated?: string;
  whenToEngage?: string[];
  approach?: string[];
  deliverables?: string[];
  supportingServices?: string[];
  toolsUsed?: string[];
  proof?: string;
}
export interface DomainSummary { id: string; shortLabel?: string }
export interface DiagnosticItem { extract: string; dateIso: string; projectHint: string; guaranteeMissing: boolean }

export interface ScanInsights {
  domains: DomainSummary[];
  skills: SkillSummary[];
  strengths: string[];
  watchouts: string[];
  diagnosticItems: DiagnosticItem[];
}

export interface OnboardingScanResult {
  initialDraft: { bio?: string; strengths?: string[]; watchouts?: string[]; specialty?: string; skills?: SkillSummary[]; domains?: DomainSummary[] };
  fieldSources: FieldSources;
  diagnosticItems: DiagnosticItem[];
  suggestedPersona?: Partial<Persona>;
}

export const EMPTY_SCAN_RESULT: OnboardingScanResult = { initialDraft: {}, fieldSources: {}, diagnosticItems: [] };

export interface SiretEnrichment {
  siret?: string | null;
  siren?: string | null;
  raisonSociale?: string | null;
  dirigeantName?: string | null;
  dirigeantNames?: string[] | null;
  ape?: string | null;
  apeLabel?: string | null;
  address?: string | null;
}

export interface RegistryEntry { address: string; workspacePath?: string; createdAt?: string; displayName?: string }
export interface DetectedMailAccounts { primary: string | null; all: string[] }
export interface Persona { needsExpert: boolean; offersExpertise: boolean }

export interface OnboardingProfile {
  displayName: string;
  companyName: string;
  email: string;
  country: string;
  specialty: string;
  avatarDataUrl: string;
  bio: string;
  avatarSeed: string;
  scanInsights: ScanInsights;
}

export interface OnboardingTerms {
  acceptedAt: string;
  termsVersion: string;
  privacyVersion: string;
  termsCanonicalText: string;
  privacyCanonicalText: string;
}

export interface FlowState {
  step: OnboardingStep;
  language: FlowLanguage;
  cliConnected: boolean;
  scanStatus: ScanStage;
  scanResult: OnboardingScanResult | null;
  siretEnrichment: SiretEnrichment | null;
  profile: OnboardingProfile | null;
  persona: Persona | null;
  terms: OnboardingTerms | null;
  pendingDuplicate: RegistryEntry | null;
}

export type FlowAction =
  | { type: 'acceptCli' }
  | { type: 'skipCli' }
  | { type: 'acceptCompany'; company: SiretEnrichment | null }
  | { type: 'skipCompany' }
  | { type: 'scanProgress'; stage: string }
  | { type: 'scanDone'; result: OnboardingScanResult }
  | { type: 'cancelScan' }
  | { type: 'acceptProfile'; profile: OnboardingProfile }
  | { type: 'acceptPersona'; persona: Persona }
  | { type: 'termsAccepted'; terms: OnboardingTerms }
  | { type: 'duplicateFound'; entry: RegistryEntry }
  | { type: 'seedSucceeded'; terms: OnboardingTerms }
  | { type: 'back' };

export function initialFlowState(language: FlowLanguage): FlowState {
  return {
    step: 'cli', language, cliConnected: false, scanStatus: 'preparing', scanResult: null, siretEnrichment: null,
    profile: null, persona: null, terms: null, pendingDuplicate: null,
  };
}

export function afterCli(language: FlowLanguage, connected: boolean): OnboardingStep {
  if (language === 'fr-FR') return 'siret';
  return connected ? 'scan' : 'profile';
}

export function previousStep(step: OnboardingStep, language: FlowLanguage): OnboardingStep | null {
  switch (step) {
    case 'siret': return 'cli';
    case 'profile': return language === 'fr-FR' ? 'siret' : 'cli';
    case 'persona': return 'profile';
    case 'terms': return 'persona';
    default: return null;
  }
}

export function flowReducer(state: FlowState, action: FlowAction): FlowState {
  switch (action.type) {
    case 'acceptCli':
      return { ...state, cliConnected: true, scanStatus: 'preparing', step: afterCli(state.language, true) };
    case 'skipCli':
      return { ...state, cliConnected: false, scanResult: null, step: afterCli(state.language, false) };
    case 'acceptCompany':
      return { ...state, siretEnrichment: action.company, scanStatus: 'preparing', step: state.cliConnected ? 'scan' : 'profile' };
    case 'skipCompany':
      return { ...state, siretEnrichment: null, scanStatus: 'preparing', step: state.cliConnected ? 'scan' : 'profile' };
    case 'scanProgress':
      return state.step === 'scan' && (SCAN_STAGES as readonly string[]).includes(action.stage) ? { ...state, scanStatus: action.stage as ScanStage } : state;
    case 'scanDone':
      // A late answer (the scan was cancelled or left) changes nothing.
      return state.step === 'scan' ? { ...state, scanResult: action.result, step: 'profile' } : state;
    case 'cancelScan':
      return state.step === 'scan' ? { ...state, scanResult: null, step: 'cli' } : state;
    case 'acceptProfile':
      return { ...state, profile: action.profile, step: 'persona' };
    case 'acceptPersona':
      return { ...state, persona: action.persona, step: 'terms' };
    case 'termsAccepted':
      return { ...state, terms: action.terms };
    case 'duplicateFound':
      return { ...state, pendingDuplicate: action.entry };
    case 'seedSucceeded':
      return { ...state, terms: action.terms, pendingDuplicate: null, step: 'complete' };
    case 'back': {
      const previous = previousStep(state.step, state.language);
      return previous ? { ...state, step: previous, pendingDuplicate: null } : { ...state, pendingDuplicate: null };
    }
    default:
      return state;
  }
}

/** What the scan is told of the user: the chosen company's names, or nothing. */
export function scanUserContext(company: SiretEnrichment | null): Record<string, string> | null {
  if (!company) return null;
  const context: Record<string, string> = {};
  if (company.dirigeantName) context.displayName = company.dirigeantName;
  if (company.raisonSociale) context.companyName = company.raisonSociale;
  if (company.apeLabel) context.apeLabel = company.apeLabel;
  if (company.siret) context.siret = company.siret;
  context.country = 'FR';
  return context;
}

export interface ProfileFormValues {
  displayName: string;
  companyName: string;
  email: string;
  country: string;
  specialty: string;
  bio: string;
}

/** The profile form's starting values and their sources. */
export function initialProfileValues(
  scan: OnboardingScanResult | null,
  company: SiretEnrichment | null,
  emails: DetectedMailAccounts,
  confirmed: OnboardingProfile | null,
): { values: ProfileFormValues; sources: FieldSources } {
  const draft = scan?.initialDraft ?? {};
  const sources: FieldSources = {};
  const values: ProfileFormValues = { displayName: '', companyName: '', email: '', country: 'FR', specialty: '', bio: '' };
  const scanSources = scan?.fieldSources ?? {};
  if (draft.specialty) {
    values.specialty = draft.specialty;
    if (scanSources.specialty) sources.specialty = scanSources.specialty;
  }
  if (draft.bio) values.bio = draft.bio;
  for (const field of ['avatar', 'displayName', 'companyName', 'email'] as const) {
    if (scanSources[field]) sources[field] = scanSources[field];
  }
  if (company) {
    const name = company.dirigeantName || company.raisonSociale || '';
    if (!values.displayName && name) {
      values.displayName = name;
      sources.displayName = 'datagouv_lookup';
    }
    if (!values.companyName && company.raisonSociale) {
      values.companyName = company.raisonSociale;
      sources.companyName = 'datagouv_lookup';
    }
    values.country = 'FR';
    const domain = company.ape ? domainForApeCode(company.ape) : null;
    if (!values.specialty && domain) {
      values.specialty = domain;
      sources.specialty = 'datagouv_lookup';
    }
  }
  if (!values.email && emails.primary) {
    values.email = emails.primary;
    sources.email = 'mail_native';
  }
  if (confirmed) {
    return {
      values: {
        displayName: confirmed.displayName, companyName: confirmed.companyName, email: confirmed.email,
        country: confirmed.country, specialty: confirmed.specialty, bio: confirmed.bio,
      },
      sources,
    };
  }
  return { values, sources };
}

export function scanInsightsOf(scan: OnboardingScanResult | null): ScanInsights {
  const draft = scan?.initialDraft ?? {};
  return {
    domains: draft.domains ?? [],
    skills: draft.skills ?? [],
    strengths: draft.strengths ?? [],
    watchouts: draft.watchouts ?? [],
    diagnosticItems: scan?.diagnosticItems ?? [],
  };
}

export function initialPersona(confirmed: Persona | null, scan: OnboardingScanResult | null): Persona {
  if (confirmed) return confirmed;
  const suggested = scan?.suggestedPersona;
  return { needsExpert: suggested?.needsExpert === true, offersExpertise: suggested?.offersExpertise === true };
}

const list = (value: unknown): string[] => (Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : []);

export interface SeedInputs {
  vaultPath: string;
  language: FlowLanguage;
  profile: OnboardingProfile;
  persona: Persona;
  terms: OnboardingTerms;
  siretEnrichment: SiretEnrichment | null;
  reuseAddress: string | null;
}

/** The record `seed_onboarding_identity` receives as `payload`. */
export function buildSeedPayload(input: SeedInputs): Record<string, unknown> {
  const { profile } = input;
  const insights = profile.scanInsights;
  const anyInsight = [insights.domains, insights.skills, insights.strengths, insights.watchouts, insights.diagnosticItems].some((l) => l.length > 0);
  return {
    vaultPath: input.vaultPath,
    language: input.language,
    profile: {
      displayName: profile.displayName,
      email: profile.email,
      country: profile.country,
      specialty: profile.specialty,
      avatarDataUrl: profile.avatarDataUrl,
      bio: profile.bio ?? '',
    },
    siretEnrichment: input.siretEnrichment,
    scanInsights: anyInsight ? {
      domains: insights.domains.map((d) => ({ id: d.id, shortLabel: d.shortLabel ?? '' })),
      skills: insights.skills.map((s) => ({
        name: s.name,
        summary: s.summary ?? '',
        domainId: s.domainId ?? '',
        problemTreated: s.problemTreated ?? '',
        whenToEngage: list(s.whenToEngage),
        approach: list(s.approach),
        deliverables: list(s.deliverables),
        supportingServices: list(s.supportingServices),
        toolsUsed: list(s.toolsUsed),
        proof: s.proof ?? '',
      })),
      strengths: insights.strengths,
      watchouts: insights.watchouts,
      diagnosticItems: insights.diagnosticItems.map((d) => ({ extract: d.extract, dateIso: d.dateIso, projectHint: d.projectHint, guaranteeMissing: d.guaranteeMissing })),
    } : null,
    reuseAddress: input.reuseAddress,
    persona: { needsExpert: input.persona.needsExpert, offersExpertise: input.persona.offersExpertise },
    terms: { ...input.terms },
  };
}

// ---- the completion flag ----------------------------------------------------------------

export const FLOW_COMPLETED_KEY = 'velto:onboarding-flow-completed';

export function readFlowCompleted(): boolean {
  try {
    return safeLocalStorage()?.getItem(FLOW_COMPLETED_KEY) === '1';
  } catch {
    return false;
  }
}

export function writeFlowCompleted(done: boolean): void {
  try {
    if (done) safeLocalStorage()?.setItem(FLOW_COMPLETED_KEY, '1');
    else safeLocalStorage()?.removeItem(FLOW_COMPLETED_KEY);
  } catch {
    // The flow then shows again at the next start.
  }
}
