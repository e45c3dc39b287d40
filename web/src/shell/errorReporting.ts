// The crash-reporting hook for render errors. No reporter is configured yet, so it only
// writes the error to the console.
export function captureRenderError(error: unknown, componentStack: string): void {
  console.error('[render] Uncaught render error:', error, componentStack);
}
