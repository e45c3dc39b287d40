// A full-window screen with its content centred: pressing on the empty area around the
// content drags the window (these screens have no title bar of their own to hold).
import type { ReactNode } from 'react';
import { windowOps, isNativeHost } from '../shell/backend';

export function CenteredScreen({ children, testId, className }: { children: ReactNode; testId?: string; className?: string }) {
  return (
    <div
      className={`centered-screen${className ? ` ${className}` : ''}`}
      id={testId}
      data-testid={testId}
      onMouseDown={(event) => {
        if (event.button !== 0 || event.target !== event.currentTarget || !isNativeHost()) return;
        windowOps.startDragging().catch((error) => console.warn('[window] Failed to start dragging:', error));
      }}
    >
      {children}
    </div>
  );
}
