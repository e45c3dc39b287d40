// What the onboarding asks of the backend: the system language and e-mail accounts
// (asked once per window, whether or not the flow shows), the session scan, the company
// directory, the identity registry and the seed itself, plus the completion flag.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { invokeCommand, type Invoke } from '../shell/backend';
import {
  EMPTY_SCAN_RESULT, buildSeedPayload, readFlowCompleted, writeFlowCompleted,
  type DetectedMailAccounts, type FlowLanguage, type OnboardingScanResult, type RegistryEntry, type SeedInputs, type SiretEnrichment,
} from './flowModel';

export type { Invoke } from '../shell/backend';

export interface ScanService {
  /** Never fails: a missing vault, a null answer or a failure yield the empty result. */
  start(userContext: Record<string, string> | null): Promise<OnboardingScanResult>;
  cancel(): void;
}

export interface OnboardingServices {
  flowCompleted: boolean;
  initialLanguage: FlowLanguage | undefined;
  detectedEmails: DetectedMailAccounts;
  scanService: ScanService;
  searchCompanies(query: string): Promise<SiretEnrichment[]>;
  checkDuplicate(probe: { email: string; siret: string | null }): Promise<RegistryEntry | null>;
  onSeed(choices: Omit<SeedInputs, 'vaultPath'>): Promise<void>;
  onComplete(): void;
  resetFlowCompletion(): void;
}

const NO_EMAILS: DetectedMailAccounts = { primary: null, all: [] };

export function flowLanguageOf(answer: unknown): FlowLanguage {
  return answer === 'fr-FR' ? 'fr-FR' : 'en';
}

export function mailAccountsOf(answer: unknown): DetectedMailAccounts {
  const record = answer && typeof answer === 'object' ? (answer as Record<string, unknown>) : {};
  const all = Array.isArray(record.all) ? record.all.filter((e): e is string => typeof e === 'string') : [];
  return { primary: typeof record.primary === 'string' && record.primary !== '' ? record.primary : null, all };
}

export function createScanService(vaultPath: string | null, invoke: Invoke): ScanService {
  return {
    start: async (userContext) => {
      if (!vaultPath) return EMPTY_SCAN_RESULT;
      try {
        const answer = await invoke('extract_onboarding_scan_from_sessions', { vaultPath, userContext });
        if (!answer || typeof answer !== 'object') return EMPTY_SCAN_RESULT;
        const raw = answer as Partial<OnboardingScanResult>;
        return {
          initialDraft: raw.initialDraft && typeof raw.initialDraft === 'object' ? raw.initialDraft : {},
          fieldSources: raw.fieldSources && typeof raw.fieldSources === 'object' ? raw.fieldSources : {},
          diagnosticItems: Array.isArray(raw.diagnosticItems) ? raw.diagnosticItems : [],
          ...(raw.suggestedPersona ? { suggestedPersona: raw.suggestedPersona } : {}),
        };
      } catch (error) {
        console.warn('[onboarding] Scan failed:', error);
        return EMPTY_SCAN_RESULT;
      }
    },
    // The backend run goes on; its late answer is dropped by the flow.
    cancel: () => undefined,
  };
}

// Asked once per window load.
let languageAnswer: Promise<FlowLanguage> | null = null;
let emailsAnswer: Promise<DetectedMailAccounts> | null = null;

// One function for every render: the answers' effect depends on it, and a new default each
// render ran the effect again after every render of the window, whose two state updates
// (with unchanged values) then drew the whole window once more.
const invokeBackend: Invoke = invokeCommand;

export function useOnboardingServices(vaultPath: string | null, invoke: Invoke = invokeBackend): OnboardingServices {
  const [flowCompleted, setFlowCompleted] = useState(readFlowCompleted);
  const [initialLanguage, setInitialLanguage] = useState<FlowLanguage | undefined>(undefined);
  const [detectedEmails, setDetectedEmails] = useState<DetectedMailAccounts>(NO_EMAILS);

  useEffect(() => setFlowCompleted(readFlowCompleted()), [vaultPath]);
  useEffect(() => {
    let alive = true;
    languageAnswer ??= invoke('detect_system_locale', {}).then(flowLanguageOf, () => 'en' as const);
    emailsAnswer ??= invoke('detect_user_email_native', {}).then(mailAccountsOf, () => NO_EMAILS);
    void languageAnswer.then((language) => alive && setInitialLanguage(language));
    void emailsAnswer.then((emails) => alive && setDetectedEmails(emails));
    return () => {
      alive = false;
    };
  }, [invoke]);

  const scanService = useMemo(() => createScanService(vaultPath, invoke), [vaultPath, invoke]);
  const searchCompanies = useCallback(async (query: string) => {
    const answer = await invoke('search_companies_command', { query });
    return Array.isArray(answer) ? (answer as SiretEnrichment[]) : [];
  }, [invoke]);
  const checkDuplicate = useCallback(async (probe: { email: string; siret: string | null }) => {
    try {
      const answer = await invoke('check_identity_duplicate', { probe });
      return answer && typeof answer === 'object' && typeof (answer as RegistryEntry).address === 'string' ? (answer as RegistryEntry) : null;
    } catch (error) {
      console.warn('[onboarding] Duplicate check failed:', error);
      return null;
    }
  }, [invoke]);
  const onSeed = useCallback(async (choices: Omit<SeedInputs, 'vaultPath'>) => {
    if (!vaultPath) throw new Error('Cannot seed identity: no vault path is mounted yet.');
    // The layout mounts after the seed, so its status bar reads the new address afresh.
    await invoke('seed_onboarding_identity', { payload: buildSeedPayload({ ...choices, vaultPath }) });
  }, [vaultPath, invoke]);
  const onComplete = useCallback(() => {
    writeFlowCompleted(true);
    setFlowCompleted(true);
  }, []);
  const resetFlowCompletion = useCallback(() => {
    writeFlowCompleted(false);
    setFlowCompleted(false);
  }, []);

  return { flowCompleted, initialLanguage, detectedEmails, scanService, searchCompanies, checkDuplicate, onSeed, onComplete, resetFlowCompletion };
}

/** Test hook: forgets the once-per-window answers. */
export function resetOnboardingDetection(): void {
  languageAnswer = null;
  emailsAnswer = null;
}
