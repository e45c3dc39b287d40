// The first-run screens, each a chunk of its own (an onboarded start fetches none of them),
// shared by the window that shows them and by the consent screen that fetches the next one
// ahead of its answer.
import { readyLazy } from '../shell/readyLazy';

export const welcomeScreen = readyLazy(() => import('./WelcomeScreen').then((m) => ({ default: m.WelcomeScreen })));
export const onboardingFlow = readyLazy(() => import('./OnboardingFlow'));
export const aiAgentsScreen = readyLazy(() => import('./AiAgentsScreen').then((m) => ({ default: m.AiAgentsScreen })));
