// The five steps of a mission, from draft to delivered; a failed mission shows every step
// passed and the failed line.
import { Check } from 'lucide-react';
import type { Translator } from '../../i18n/translate';

const STEPS = ['draft', 'in_review', 'paid', 'certified', 'delivered'] as const;

export function stepperPosition(status: string): number {
  if (status === 'failed') return STEPS.length;
  const index = (STEPS as readonly string[]).indexOf(status);
  return index < 0 ? 0 : index;
}

export function MissionStepper({ status, t }: { status: string; t: Translator }) {
  const position = stepperPosition(status);
  return (
    <section className="mission-stepper" data-testid="mission-cycle-stepper" data-position={position}>
      <div className="mission-section__heading">{t('mission.stepper.heading')}</div>
      <ol className="mission-stepper__steps">
        {STEPS.map((step, index) => {
          const state = index < position ? 'done' : index === position ? 'current' : 'todo';
          return (
            <li key={step} className={`mission-stepper__step is-${state}`} data-step={step} data-state={state}>
              <div className="mission-stepper__track">
                <span className={`mission-stepper__line${index === 0 ? ' is-hidden' : index <= position ? ' is-on' : ''}`} />
                <span className="mission-stepper__dot">{state === 'done' ? <Check size={10} strokeWidth={3} /> : state === 'current' ? null : index + 1}</span>
                <span className={`mission-stepper__line${index === STEPS.length - 1 ? ' is-hidden' : index < position ? ' is-on' : ''}`} />
              </div>
              <span className="mission-stepper__label">{t(`mission.status.${step}`)}</span>
            </li>
          );
        })}
      </ol>
      {status === 'failed' ? <div className="mission-stepper__failed" data-testid="mission-cycle-stepper-failed">{t('mission.status.failed')}</div> : null}
    </section>
  );
}
