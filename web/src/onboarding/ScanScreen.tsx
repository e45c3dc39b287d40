// The scan screen: the past AI sessions being read, with the stage reached and a hint
// that changes every few seconds.
import { useEffect, useState } from 'react';
import { Loader2 } from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { CenteredScreen } from './CenteredScreen';
import { SCAN_STAGES, type ScanStage } from './flowModel';

export const HINT_COUNT = 10;
export const HINT_INTERVAL_MS = 6_000;

export function ScanScreen({ t, stage, sessionCount, onCancel }: { t: Translator; stage: ScanStage; sessionCount: number; onCancel(): void }) {
  const [hint, setHint] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setHint((h) => (h + 1) % HINT_COUNT), HINT_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);
  const current = SCAN_STAGES.indexOf(stage);
  return (
    <CenteredScreen testId="scan-screen" className="onboarding-screen">
      <div className="onboarding-card onboarding-card--scan">
        <span className="onboarding-tile onboarding-tile--large"><Loader2 size={36} className="onboarding-spin" aria-hidden /></span>
        <h1 className="onboarding-title">{t('onboarding.scan.title')}</h1>
        <p className="onboarding-subtitle scan-shimmer-text" data-testid="scan-hint" data-hint={hint}>{t(`onboarding.scan.hint.${hint}`)}</p>
        <ol className="scan-stages">
          {SCAN_STAGES.map((name, index) => (
            <li
              key={name}
              data-testid={`scan-stage-${name}`}
              data-state={index < current ? 'reached' : index === current ? 'active' : 'pending'}
              className={index <= current ? 'scan-stage scan-stage--reached' : 'scan-stage'}
            >
              <span className={index === current ? 'scan-stage__dot scan-step-active' : 'scan-stage__dot'} />
              {t(`onboarding.scan.steps.${name}`, { count: sessionCount })}
            </li>
          ))}
        </ol>
        <button type="button" className="onboarding-button onboarding-button--ghost" data-testid="scan-cancel" onClick={onCancel}>
          {t('onboarding.scan.cancel')}
        </button>
      </div>
    </CenteredScreen>
  );
}
