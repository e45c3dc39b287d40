// The layer the status and tag pickers open in: a transparent backdrop over the whole
// window and the picker above it, both in the document body so no panel clips them. The
// picker hangs under the element holding its placeholder, right-aligned to it.
import { useLayoutEffect, useRef, useState, type Dispatch, type ReactNode, type SetStateAction } from 'react';
import { createPortal } from 'react-dom';
import { PICKER_WIDTH, moveHighlight, pickerLeft } from './pickerModel';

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

interface PickerSearchProps {
  query: string;
  placeholder: string;
  /** How many options the arrows walk over. */
  count: number;
  onQuery(query: string): void;
  setHighlight: Dispatch<SetStateAction<number | null>>;
  onEnter(): void;
  onEscape(): void;
}

/** The search field of the status and tag pickers: typing clears the highlight, the arrows move it. */
export function PickerSearch({ query, placeholder, count, onQuery, setHighlight, onEnter, onEscape }: PickerSearchProps) {
  const onKeyDown = (event: React.KeyboardEvent) => {
    if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((h) => moveHighlight(h, count, event.key as 'ArrowDown' | 'ArrowUp'));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      onEnter();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onEscape();
    }
  };
  return (
    <input
      className="picker-search"
      autoFocus
      value={query}
      placeholder={placeholder}
      aria-label={placeholder}
      spellCheck={false}
      autoComplete="off"
      onChange={(event) => {
        onQuery(event.target.value);
        setHighlight(null);
      }}
      onKeyDown={onKeyDown}
    />
  );
}
