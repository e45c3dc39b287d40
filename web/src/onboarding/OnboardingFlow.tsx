// The onboarding: its steps in order over the flow's reducer, the scan run with its
// progress events, the duplicate check and the seed. Loaded only while it is shown.
import { useCallback, useEffect, useMemo, useReducer, useRef, useState } from 'react';
import { createTranslator } from '../i18n/translate';
import type { AgentStatusMap } from '../ai/agentCatalog';
import { subscribe } from '../shell/backend';
import { AiAgentsScreen } from './AiAgentsScreen';
import { CompanyStep } from './CompanyStep';
import { IdentityDuplicateDialog } from './IdentityDuplicateDialog';
import { PersonaStep } from './PersonaStep';
import { ProfileStep } from './ProfileStep';
import { ScanScreen } from './ScanScreen';
import { TermsStep } from './TermsStep';
import {
  flowReducer, initialFlowState, initialPersona, initialProfileValues, scanInsightsOf, scanUserContext,
  type DetectedMailAccounts, type FlowLanguage, type FlowState, type OnboardingTerms, type RegistryEntry, type SeedInputs, type SiretEnrichment,
} from './flowModel';
import type { ScanService } from './useOnboardingServices';
import './onboarding.css';

export interface OnboardingFlowProps {
  avatarSeed: string;
  initialLanguage: FlowLanguage;
  agentStatuses: AgentStatusMap;
  scanService: ScanService;
  searchCompanies(query: string): Promise<SiretEnrichment[]>;
  checkDuplicate(probe: { email: string; siret: string | null }): Promise<RegistryEntry | null>;
  detectedEmails: DetectedMailAccounts;
  onSeed(choices: Omit<SeedInputs, 'vaultPath'>): Promise<void>;
  onComplete(): void;
}

export default function OnboardingFlow(props: OnboardingFlowProps) {
  const [state, dispatch] = useReducer(flowReducer, props.initialLanguage, initialFlowState);
  const [seedError, setSeedError] = useState<string | null>(null);
  const [sessionCount, setSessionCount] = useState(0);
  const t = useMemo(() => createTranslator(state.language), [state.language]);
  const stateRef = useRef<FlowState>(state);
  stateRef.current = state;
  const latest = useRef(props);
  latest.current = props;

  // Each entry into the scan runs it once; leaving the step drops its answer.
  const scanEntry = useRef(0);
  useEffect(() => {
    if (state.step !== 'scan') return undefined;
    const entry = ++scanEntry.current;
    setSessionCount(0);
    const unsubscribe = subscribe<{ stage?: string; sessionCount?: number }>('onboarding-scan-progress', (payload) => {
      if (scanEntry.current !== entry) return;
      if (typeof payload?.sessionCount === 'number') setSessionCount(payload.sessionCount);
      if (typeof payload?.stage === 'string') dispatch({ type: 'scanProgress', stage: payload.stage });
    });
    void latest.current.scanService.start(scanUserContext(stateRef.current.siretEnrichment)).then((result) => {
      if (scanEntry.current === entry && stateRef.current.step === 'scan') dispatch({ type: 'scanDone', result });
    });
    return () => {
      scanEntry.current += 1;
      unsubscribe();
    };
  }, [state.step]);

  const seed = useCallback(async (terms: OnboardingTerms, reuseAddress: string | null) => {
    const s = stateRef.current;
    if (!s.profile || !s.persona) return;
    try {
      await latest.current.onSeed({
        language: s.language, profile: s.profile, persona: s.persona, terms, siretEnrichment: s.siretEnrichment, reuseAddress,
      });
    } catch (error) {
      console.error('velto: onboarding seed failed', error);
      setSeedError(error instanceof Error ? error.message : String(error));
      return;
    }
    dispatch({ type: 'seedSucceeded', terms });
    latest.current.onComplete();
  }, []);

  const acceptTerms = useCallback(async (terms: OnboardingTerms) => {
    setSeedError(null);
    dispatch({ type: 'termsAccepted', terms });
    const s = stateRef.current;
    if (!s.profile || !s.persona) {
      setSeedError('Profile or persona missing — restart the flow.');
      return;
    }
    const duplicate = await latest.current.checkDuplicate({ email: s.profile.email, siret: s.siretEnrichment?.siret ?? null });
    if (duplicate) {
      dispatch({ type: 'duplicateFound', entry: duplicate });
      return;
    }
    await seed(terms, null);
  }, [seed]);

  const chooseIdentity = useCallback((reuseAddress: string | null) => {
    setSeedError(null);
    const terms = stateRef.current.terms;
    if (!terms) {
      setSeedError('Terms missing — restart the flow.');
      return;
    }
    void seed(terms, reuseAddress);
  }, [seed]);

  const back = () => {
    setSeedError(null);
    dispatch({ type: 'back' });
  };

  switch (state.step) {
    case 'cli':
      return <AiAgentsScreen t={t} statuses={props.agentStatuses} onAccept={() => dispatch({ type: 'acceptCli' })} onSkip={() => dispatch({ type: 'skipCli' })} />;
    case 'siret':
      return <CompanyStep t={t} searchCompanies={props.searchCompanies} onAccept={(company) => dispatch({ type: 'acceptCompany', company })} onSkip={() => dispatch({ type: 'skipCompany' })} />;
    case 'scan':
      return <ScanScreen t={t} stage={state.scanStatus} sessionCount={sessionCount} onCancel={() => { props.scanService.cancel(); dispatch({ type: 'cancelScan' }); }} />;
    case 'profile': {
      const { values, sources } = initialProfileValues(state.scanResult, state.siretEnrichment, props.detectedEmails, state.profile);
      return (
        <ProfileStep
          key="profile"
          t={t}
          avatarSeed={props.avatarSeed}
          initial={values}
          sources={sources}
          initialAvatar={state.profile && !state.profile.avatarDataUrl.startsWith('data:image/svg+xml') ? state.profile.avatarDataUrl : null}
          insights={state.profile?.scanInsights ?? scanInsightsOf(state.scanResult)}
          leaderNames={state.siretEnrichment?.dirigeantNames ?? []}
          apeLabel={state.siretEnrichment?.apeLabel ?? null}
          emails={props.detectedEmails}
          onAccept={(profile) => dispatch({ type: 'acceptProfile', profile })}
          onBack={back}
        />
      );
    }
    case 'persona':
      return <PersonaStep t={t} initial={initialPersona(state.persona, state.scanResult)} onAccept={(persona) => dispatch({ type: 'acceptPersona', persona })} onBack={back} />;
    case 'terms':
      return (
        <>
          <TermsStep t={t} language={state.language} seedError={seedError} onAccept={acceptTerms} onBack={back} />
          <IdentityDuplicateDialog t={t} language={state.language} entry={state.pendingDuplicate} onChoose={chooseIdentity} />
        </>
      );
    default:
      return null;
  }
}
