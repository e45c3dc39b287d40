// A component's save queue: one for the lifetime of the window's application, written out
// when the page hides and when the component goes away.
import { useEffect, useRef, useState } from 'react';
import { SaveQueue, flushOnPageHide, type SaveQueueOptions } from './saveQueue';

/**
 * Creates the queue once. Options are read through a reference, so callbacks may change
 * between renders without making a second queue.
 */
export function useSaveQueue(options: SaveQueueOptions): SaveQueue {
  const optionsRef = useRef(options);
  optionsRef.current = options;
  const [queue] = useState(
    () =>
      new SaveQueue({
        delayMs: options.delayMs,
        write: (path, content) => optionsRef.current.write(path, content),
        validate: (path, content) => optionsRef.current.validate?.(path, content) ?? Promise.resolve(true),
        ownWrites: options.ownWrites,
        verifyEveryWrite: options.verifyEveryWrite,
        resolveTarget: (path) => optionsRef.current.resolveTarget?.(path) ?? path,
        mayWrite: (target) => optionsRef.current.mayWrite?.(target) ?? true,
        onStateChange: (path, state) => optionsRef.current.onStateChange?.(path, state),
        onLanded: (path, content, clean, target) => optionsRef.current.onLanded?.(path, content, clean, target),
        onBackgroundError: (path, error) => optionsRef.current.onBackgroundError?.(path, error),
      }),
  );
  useEffect(() => {
    const detach = flushOnPageHide(queue);
    return () => {
      detach();
      queue.flushAll().catch((error) => console.warn('[editor] Failed to save on close:', error));
      queue.dispose();
    };
  }, [queue]);
  return queue;
}
