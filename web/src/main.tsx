import { createRoot } from 'react-dom/client';
import './theme/tokens.css';
import './theme/base.css';
import { setUpDocument } from './shell/documentSetup';
import { AppRoot } from './shell/AppRoot';
import { reloadOnceIfNotReady } from './shell/startup';
import { captureRenderError, RECOVERED_MARK } from './shell/errorReporting';
import { testBridge } from './shell/commands/testBridge';
import { unmountOnUnload } from './shell/pageLifetime';

setUpDocument();
testBridge();

function handleRenderError(error: unknown, info: { componentStack?: string }): void {
  captureRenderError(error, info.componentStack ?? '');
  reloadOnceIfNotReady();
}

function handleCaughtError(error: unknown, info: { componentStack?: string }): void {
  // The editor's recovery reported it and mounted a fresh view: the page is fine.
  if ((error as Record<string, unknown> | null)?.[RECOVERED_MARK] === true) return;
  handleRenderError(error, info);
}

const container = document.getElementById('root');
if (container) {
  const root = createRoot(container, {
    onUncaughtError: handleRenderError,
    onCaughtError: handleCaughtError,
    onRecoverableError: handleCaughtError,
  });
  root.render(<AppRoot />);
  unmountOnUnload(root);
}
