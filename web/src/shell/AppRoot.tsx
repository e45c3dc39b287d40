// The root of every window: the Linux chrome, then the routed application and the ready
// signal inside one suspense boundary.
import { lazy, StrictMode, Suspense, useEffect } from 'react';
import { LinuxWindowChrome } from './LinuxWindowChrome';
import { AppSettingsProvider } from './appSettings';
import { isNoteWindow } from './routing';
import { signalFrontendReady } from './startup';

const NoteWindowApp = lazy(() => import('./NoteWindowApp'));
const MainChunk = lazy(() => import('./MainChunk'));

export function FrontendReadySignal() {
  useEffect(() => {
    signalFrontendReady();
  }, []);
  return null;
}

export function RoutedApp() {
  return isNoteWindow() ? <NoteWindowApp /> : <MainChunk />;
}

export function AppRoot() {
  return (
    <StrictMode>
      <AppSettingsProvider>
        <LinuxWindowChrome />
        <Suspense fallback={null}>
          <RoutedApp />
          <FrontendReadySignal />
        </Suspense>
      </AppSettingsProvider>
    </StrictMode>
  );
}
