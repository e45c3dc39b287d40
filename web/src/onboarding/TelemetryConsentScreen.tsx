// The reporting-consent screen shown once, before anything else of the main window. Its
// texts are the same in every language. "Allow" turns on crash reports only: the screen
// speaks of nothing else, so usage analytics stays off until chosen in the settings.
import { useEffect, useRef, useState } from 'react';
import { ShieldCheck } from 'lucide-react';
import type { Settings } from '../settings/settingsModel';
import './onboarding.css';

/** What each answer writes. */
export function consentAnswer(allow: boolean): Settings {
  return allow
    ? { telemetry_consent: true, crash_reporting_enabled: true, analytics_enabled: false, anonymous_id: crypto.randomUUID() }
    : { telemetry_consent: false, crash_reporting_enabled: false, analytics_enabled: false, anonymous_id: null };
}

export function TelemetryConsentScreen({ onAnswer }: { onAnswer(patch: Settings): Promise<void> }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const decline = useRef<HTMLButtonElement | null>(null);
  useEffect(() => decline.current?.focus(), []);
  const answer = (allow: boolean) => {
    setBusy(true);
    setError(null);
    onAnswer(consentAnswer(allow)).catch((failure) => {
      setError(failure instanceof Error ? failure.message : String(failure));
      setBusy(false);
    });
  };
  return (
    <div className="consent-shell" id="telemetry-consent-shell" data-testid="telemetry-consent-shell">
      <div className="consent-card" role="dialog" aria-modal="true" aria-labelledby="telemetry-consent-title">
        <ShieldCheck size={40} className="consent-card__icon" aria-hidden />
        <h1 id="telemetry-consent-title">Help improve Velto</h1>
        <p>Send anonymous crash reports to help us fix bugs faster. No vault content, no personal data, no tracking.</p>
        <div className="consent-card__list">
          <strong>What we collect:</strong>
          <ul>
            <li>Stack traces from errors of the interface and of the backend</li>
            <li>App version, OS, and architecture</li>
          </ul>
          <strong>What we never collect:</strong>
          <ul>
            <li>No vault content, note titles, or file paths</li>
            <li>No personal data or IP addresses</li>
          </ul>
        </div>
        <div className="consent-card__buttons">
          <button type="button" ref={decline} className="consent-button" id="telemetry-decline" data-testid="telemetry-decline" disabled={busy} onClick={() => answer(false)}>
            No thanks
          </button>
          <button type="button" className="consent-button consent-button--primary" id="telemetry-accept" data-testid="telemetry-accept" disabled={busy} onClick={() => answer(true)}>
            Allow anonymous reporting
          </button>
        </div>
        {error ? <p className="consent-card__error" role="alert">{error}</p> : null}
        <p className="consent-card__footnote">You can change this anytime in Settings.</p>
      </div>
    </div>
  );
}
