// Every browser context starts as an onboarded user, once per context (a restart of the
// onboarding then stays cleared); the first-run flows clear these themselves.
export const ONBOARDED_KEYS = [
  'velto:onboarding-flow-completed', 'velto:ai-agents-onboarding-dismissed', 'velto:claude-code-onboarding-dismissed',
  'velto_welcome_dismissed', 'velto:setup-checklist-dismissed:deploy_profile',
];

export async function presetOnboarded(context) {
  await context.addInitScript((keys) => {
    if (localStorage.getItem('velto-e2e-presets') === '1') return;
    localStorage.setItem('velto-e2e-presets', '1');
    for (const key of keys) localStorage.setItem(key, '1');
  }, ONBOARDED_KEYS);
}
