// A small menu at a point of the window, over a full-window backdrop; Escape or a press
// outside closes it, and choosing an item closes it first.
import { useEffect, useRef, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { registerKeyScope } from '../shell/commands/keyScopes';

export interface MenuItem {
  label: string;
  run(): void;
  destructive?: boolean;
  separatorBefore?: boolean;
  icon?: ReactNode;
  shortcut?: string | null;
}

export function MenuAt({ x, y, items, onClose, minWidth = 180, testId }: { x: number; y: number; items: readonly MenuItem[]; onClose(): void; minWidth?: number; testId?: string }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLElement>('button')?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.stopPropagation();
        onClose();
      }
    };
    return registerKeyScope(onKey, { phase: 'capture' });
  }, [onClose]);
  const onMenuKey = (event: React.KeyboardEvent) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const buttons = [...(box.current?.querySelectorAll<HTMLElement>('button') ?? [])];
    const at = buttons.indexOf(document.activeElement as HTMLElement);
    const next = (at + (event.key === 'ArrowDown' ? 1 : -1) + buttons.length) % buttons.length;
    buttons[next]?.focus();
  };
  return createPortal(
    <>
      <div className="menu-backdrop" onMouseDown={onClose} onContextMenu={(event) => {
        event.preventDefault();
        onClose();
      }} />
      <div ref={box} role="menu" className="popover-menu context-menu" style={{ left: x, top: y, minWidth }} data-testid={testId} onKeyDown={onMenuKey}>
        {items.map((item, i) => (
          <div key={i}>
            {item.separatorBefore ? <div className="popover-menu__separator" /> : null}
            <button type="button" role="menuitem" className={item.destructive ? 'popover-menu__item is-destructive' : 'popover-menu__item'}
              onClick={() => {
                onClose();
                item.run();
              }}>
              {item.icon ? <span className="popover-menu__icon">{item.icon}</span> : null}
              <span className="popover-menu__label">{item.label}</span>
              {item.shortcut ? <span className="popover-menu__shortcut">{item.shortcut}</span> : null}
            </button>
          </div>
        ))}
      </div>
    </>,
    document.body,
  );
}
