// Work that must not hold back a paint: what a change draws reaches the screen first, and
// the follow-up runs in a task after that frame.

/**
 * Runs `run` in a task after the next frame, so that what the current update draws paints
 * first; answers the cancel for an effect's clean-up.
 */
export function afterNextPaint(run: () => void): () => void {
  let timer = 0;
  const frame = requestAnimationFrame(() => {
    timer = window.setTimeout(run);
  });
  return () => {
    cancelAnimationFrame(frame);
    clearTimeout(timer);
  };
}

/**
 * Runs `run` once the page is idle (at the latest after `timeout` ms), or after the next
 * paint where the engine has no idle callbacks; answers the cancel.
 */
export function whenIdle(run: () => void, timeout: number): () => void {
  if (typeof requestIdleCallback !== 'function') return afterNextPaint(run);
  const handle = requestIdleCallback(run, { timeout });
  return () => cancelIdleCallback(handle);
}
