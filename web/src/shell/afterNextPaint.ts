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
