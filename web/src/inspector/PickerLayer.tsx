// The layer the status and tag pickers open in: a transparent backdrop over the whole
// window and the picker above it, both in the document body so no panel clips them. The
// picker hangs under the element holding its placeholder, right-aligned to it.
import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { PICKER_WIDTH, pickerLeft } from './pickerModel';

interface PickerLayerProps {
  onBackdrop(): void;
  className?: string;
  testId?: string;
  children: ReactNode;
}

export function PickerLayer({ onBackdrop, className, testId, children }: PickerLayerProps) {
  const placeholder = useRef<HTMLSpanElement>(null);
  const [position, setPosition] = useState<{ top: number; left: number } | null>(null);
  useLayoutEffect(() => {
    const anchor = placeholder.current?.parentElement;
    if (!anchor) return;
    const box = anchor.getBoundingClientRect();
    setPosition({ top: box.bottom + 4, left: pickerLeft(box.right, window.innerWidth) });
  }, []);
  return (
    <>
      <span ref={placeholder} hidden />
      {createPortal(
        <>
          <div className="picker-backdrop" data-testid={testId ? `${testId}-backdrop` : undefined} onMouseDown={(event) => { event.preventDefault(); onBackdrop(); }} />
          <div
            className={`picker-panel${className ? ` ${className}` : ''}`}
            data-testid={testId}
            style={{ top: position?.top ?? 0, left: position?.left ?? 0, width: PICKER_WIDTH, visibility: position ? undefined : 'hidden' }}
          >
            {children}
          </div>
        </>,
        document.body,
      )}
    </>
  );
}
