// A 4 px drag strip on a panel's edge. Mouse movements are summed and delivered at most once
// per animation frame; releasing delivers the rest. Each handle moves only its own panel.
import { useRef } from 'react';

export interface DeltaBatcher {
  add(delta: number): void;
  /** Delivers what is left at once (the button was released). */
  flush(): void;
}

/** Sums deltas and hands them over once per frame. */
export function frameBatcher(deliver: (delta: number) => void, schedule: (run: () => void) => number = requestAnimationFrame, cancel: (id: number) => void = cancelAnimationFrame): DeltaBatcher {
  let pending = 0;
  let frame: number | null = null;
  const run = () => {
    frame = null;
    const d = pending;
    pending = 0;
    if (d !== 0) deliver(d);
  };
  return {
    add(delta) {
      pending += delta;
      if (frame === null) frame = schedule(run);
    },
    flush() {
      if (frame !== null) cancel(frame);
      run();
    },
  };
}

export function ResizeHandle({ onDelta, testId }: { onDelta(delta: number): void; testId: string }) {
  const deliver = useRef(onDelta);
  deliver.current = onDelta;
  return (
    <div
      className="resize-handle"
      data-testid={testId}
      onMouseDown={(event) => {
        if (event.button !== 0) return;
        event.preventDefault();
        const batch = frameBatcher((d) => deliver.current(d));
        let last = event.clientX;
        const body = document.body.style;
        const previous = { cursor: body.cursor, userSelect: body.userSelect };
        body.cursor = 'col-resize';
        body.userSelect = 'none';
        const move = (e: MouseEvent) => {
          batch.add(e.clientX - last);
          last = e.clientX;
        };
        const up = (e: MouseEvent) => {
          batch.add(e.clientX - last);
          batch.flush();
          body.cursor = previous.cursor;
          body.userSelect = previous.userSelect;
          window.removeEventListener('mousemove', move);
          window.removeEventListener('mouseup', up);
        };
        window.addEventListener('mousemove', move);
        window.addEventListener('mouseup', up);
      }}
    />
  );
}
