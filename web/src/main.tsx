import { createRoot } from 'react-dom/client';
import './theme/tokens.css';
import './theme/base.css';
import { setUpDocument } from './shell/documentSetup';
import { AppRoot } from './shell/AppRoot';
import { reloadOnceIfNotReady } from './shell/startup';
import { captureRenderError } from './shell/errorReporting';
import { testBridge } from './shell/commands/testBridge';
import { unmountOnUnload } from './shell/pageLifetime';

setUpDocument();
testBridge();

const RECOVERED_BLOCK_ERROR = "Block doesn't have id";

function handleRenderError(error: unknown, info: { componentStack?: string }): void {
  captureRenderError(error, info.componentStack ?? '');
  reloadOnceIfNotReady();
}

function handleCaughtError(error: unknown, info: { componentStack?: string }): void {
  const message = error instanceof Error ? error.message : String(error);
  const stack = info.componentStack ?? '';
  const recovered = (error as { __veltoRecovered?: boolean } | null)?.__veltoRecovered === true;
  if (message.includes(RECOVERED_BLOCK_ERROR) && (recovered || stack.includes('EditorRenderRecoveryBoundary'))) return;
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
