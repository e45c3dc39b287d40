import { act } from '@testing-library/react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { GitInitPrompt } from '../git/GitInitPrompt';
import { shouldShowInitPrompt } from '../git/maintenance';
import { useGitPresence } from '../git/useGitPresence';
import { unmountOnUnload } from './pageLifetime';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** The window's git prompt as the main window decides it, for one vault. */
function PromptFor({ vault, ask }: { vault: string; ask: (vault: string) => Promise<unknown> }) {
  const { presence } = useGitPresence(vault, ask);
  const open = shouldShowInitPrompt({ gitEnabled: true, presence, vaultPath: vault, dismissedVault: null, preference: 'prompt' });
  return <GitInitPrompt open={open} onNever={() => undefined} onNotNow={() => undefined} onInitialize={async () => undefined} t={(key) => key} />;
}

const prompt = () => document.querySelector('[data-testid="git-init-prompt"]');

describe('unmountOnUnload', () => {
  afterEach(() => {
    document.body.replaceChildren();
  });

  it('keeps an answer that arrives after the page unloaded from drawing anything', async () => {
    for (const unloaded of [false, true]) {
      const container = document.body.appendChild(document.createElement('div'));
      const page = new EventTarget();
      let answer: (value: unknown) => void = () => undefined;
      const ask = () => new Promise<unknown>((resolve) => {
        answer = resolve;
      });
      const root = createRoot(container);
      unmountOnUnload(root, page);
      await act(async () => root.render(<PromptFor vault="/plain" ask={ask} />));
      if (unloaded) page.dispatchEvent(new Event('unload'));
      // The folder is no repository: the page that is still shown offers git for it.
      await act(async () => answer(false));
      expect(!!prompt(), unloaded ? 'drawn by a page that was left' : 'not drawn by the shown page').toBe(!unloaded);
      if (!unloaded) act(() => root.unmount());
      document.body.replaceChildren();
    }
  });
});
