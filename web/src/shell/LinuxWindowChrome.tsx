// The window frame drawn by the page on Linux, where app windows have no native
// decorations and no native menu bar: title bar, window buttons, resize grips and the
// in-window application menu.
import { useEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { invokeNativeOnly, isLinuxNativeHost, windowOps, type ResizeDirection } from './backend';
import { isAiWorkspaceWindow } from './routing';
import { APP_MENUS, type MenuItem, type WindowAction } from './appMenu';
import './chrome.css';
import { registerKeyScope } from './commands/keyScopes';

const INTERACTIVE = 'button, input, select, textarea, a, [role="menu"], [role="menuitem"], [data-no-drag]';
const ignore = () => {};

const GRIPS: Array<{ direction: ResizeDirection; className: string }> = [
  { direction: 'North', className: 'grip-n' },
  { direction: 'South', className: 'grip-s' },
  { direction: 'West', className: 'grip-w' },
  { direction: 'East', className: 'grip-e' },
  { direction: 'NorthWest', className: 'grip-nw' },
  { direction: 'SouthEast', className: 'grip-se' },
  { direction: 'NorthEast', className: 'grip-ne' },
  { direction: 'SouthWest', className: 'grip-sw' },
];

function runWindowAction(action: WindowAction): void {
  const op = action === 'minimize' ? windowOps.minimize : action === 'maximize' ? windowOps.toggleMaximize : windowOps.close;
  op().catch(ignore);
}

export function LinuxWindowChrome({ title = 'Velto' }: { title?: string }) {
  // The AI workspace window has no title bar: its chat header moves it, its edges resize it.
  if (!isLinuxNativeHost() || isAiWorkspaceWindow()) return null;
  return <LinuxWindowChromeFrame title={title} />;
}

function LinuxWindowChromeFrame({ title }: { title: string }) {
  const [maximized, setMaximized] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [openMenu, setOpenMenu] = useState(0);
  const menuRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    let alive = true;
    const refresh = () => {
      windowOps.isMaximized().then((value) => alive && setMaximized(value === true), ignore);
    };
    refresh();
    const unlisten = windowOps.onResized(refresh);
    return () => {
      alive = false;
      unlisten();
    };
  }, []);

  useEffect(() => {
    if (!menuOpen) return undefined;
    const close = (event: MouseEvent) => {
      if (menuRef.current && !menuRef.current.contains(event.target as Node)) setMenuOpen(false);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setMenuOpen(false);
    };
    document.addEventListener('mousedown', close, true);
    const dropKeys = registerKeyScope(escape, { phase: 'capture' });
    return () => {
      document.removeEventListener('mousedown', close, true);
      dropKeys();
    };
  }, [menuOpen]);

  const onTitleBarMouseDown = (event: ReactMouseEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    if ((event.target as HTMLElement).closest(INTERACTIVE)) return;
    event.preventDefault();
    if (event.detail === 2) {
      invokeNativeOnly('perform_current_window_titlebar_double_click').catch(ignore);
    } else {
      windowOps.startDragging().catch(ignore);
    }
  };

  const choose = (item: MenuItem) => {
    setMenuOpen(false);
    if (item.kind === 'command') invokeNativeOnly('trigger_menu_command', { id: item.id }).catch(ignore);
    else if (item.kind === 'window') runWindowAction(item.action);
  };

  return (
    <>
      <div className="linux-titlebar" data-testid="linux-titlebar" onMouseDown={onTitleBarMouseDown}>
        <div className="linux-titlebar__menu" ref={menuRef}>
          <button
            type="button"
            className="linux-titlebar__menu-button"
            aria-label="Application menu"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen((open) => !open)}
          >
            <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
              <path d="M2 4h12M2 8h12M2 12h12" stroke="currentColor" strokeWidth="1.5" strokeLinecap="round" />
            </svg>
          </button>
          {menuOpen && (
            <div className="linux-menu" role="menubar">
              <div className="linux-menu__titles">
                {APP_MENUS.map((menu, index) => (
                  <button
                    key={menu.label}
                    type="button"
                    role="menuitem"
                    className={index === openMenu ? 'linux-menu__title is-open' : 'linux-menu__title'}
                    onMouseEnter={() => setOpenMenu(index)}
                    onClick={() => setOpenMenu(index)}
                  >
                    {menu.label}
                  </button>
                ))}
              </div>
              <div className="linux-menu__items" role="menu" aria-label={APP_MENUS[openMenu].label}>
                {APP_MENUS[openMenu].items.map((item, index) =>
                  item.kind === 'separator' ? (
                    <div key={`sep-${index}`} className="linux-menu__separator" role="separator" />
                  ) : (
                    <button key={item.label} type="button" role="menuitem" className="linux-menu__item" onClick={() => choose(item)}>
                      <span>{item.kind === 'window' && item.action === 'maximize' && maximized ? 'Restore' : item.label}</span>
                      {item.kind === 'command' && item.shortcut && <span className="linux-menu__shortcut">{item.shortcut}</span>}
                    </button>
                  ),
                )}
              </div>
            </div>
          )}
        </div>
        <div className="linux-titlebar__title">{title}</div>
        <div className="linux-titlebar__buttons">
          <button type="button" aria-label="Minimize" title="Minimize" className="linux-titlebar__button" onClick={() => runWindowAction('minimize')}>
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path d="M1 5h8" stroke="currentColor" /></svg>
          </button>
          <button
            type="button"
            aria-label={maximized ? 'Restore' : 'Maximize'}
            title={maximized ? 'Restore' : 'Maximize'}
            className="linux-titlebar__button"
            onClick={() => runWindowAction('maximize')}
          >
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><rect x="1.5" y="1.5" width="7" height="7" fill="none" stroke="currentColor" /></svg>
          </button>
          <button type="button" aria-label="Close" title="Close" className="linux-titlebar__button is-close" onClick={() => runWindowAction('close')}>
            <svg width="10" height="10" viewBox="0 0 10 10" aria-hidden="true"><path d="M1 1l8 8M9 1l-8 8" stroke="currentColor" /></svg>
          </button>
        </div>
      </div>
      {GRIPS.map((grip) => (
        <div
          key={grip.direction}
          className={`linux-resize-grip ${grip.className}`}
          data-direction={grip.direction}
          onMouseDown={(event) => {
            if (event.button !== 0) return;
            event.preventDefault();
            windowOps.startResizeDragging(grip.direction).catch(ignore);
          }}
        />
      ))}
    </>
  );
}
