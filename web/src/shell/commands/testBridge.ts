// The automation bridge `window.__veltoTest`: the entry script installs the generic part,
// the main window adds its own entries while it is mounted.
import { invokeNativeOnly, isNativeHost } from '../backend';
import { appCommand } from './registry';
import { emit } from '../events';

export interface VeltoTestBridge {
  dispatchAppCommand(id: string): void;
  dispatchShortcutEvent(init: KeyboardEventInit): void;
  triggerShortcutCommand(id: string, options?: { preferControl?: boolean }): void;
  triggerMenuCommand(id: string): Promise<void>;
  dispatchBrowserMenuCommand?: (id: string) => void;
  activeTabPath?: () => string | null;
  seedAutoGitSavedChange?: () => Promise<void>;
  [extra: string]: unknown;
}

declare global {
  interface Window {
    __veltoTest?: VeltoTestBridge;
  }
}

function known(id: string, what = 'Unknown app command: ') {
  const command = appCommand(id);
  if (!command) throw new Error(what + id);
  return command;
}

function keyTarget(): EventTarget {
  const active = document.activeElement;
  return active && active !== document.body ? active : document.body ?? window;
}

/** The window's bridge, made on first use. */
export function testBridge(): VeltoTestBridge {
  if (window.__veltoTest) return window.__veltoTest;
  const bridge: VeltoTestBridge = {
    dispatchAppCommand(id) {
      known(id);
      emit('velto:dispatch-command', id);
    },
    dispatchShortcutEvent(init) {
      keyTarget().dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init }));
    },
    triggerShortcutCommand(id, options = {}) {
      const shortcut = known(id).shortcut;
      if (!shortcut) throw new Error(`Command ${id} does not define a keyboard shortcut`);
      const control = options.preferControl === true;
      keyTarget().dispatchEvent(new KeyboardEvent('keydown', {
        key: shortcut.key,
        code: shortcut.code,
        bubbles: true,
        cancelable: true,
        altKey: false,
        ctrlKey: control,
        metaKey: !control,
        shiftKey: shortcut.combo !== 'command-or-ctrl',
      }));
    },
    async triggerMenuCommand(id) {
      const command = appCommand(id);
      if (!command || !command.menuOwned) throw new Error(`Unknown native menu command: ${id}`);
      if (isNativeHost()) {
        await invokeNativeOnly('trigger_menu_command', { id });
        return;
      }
      const dispatch = window.__veltoTest?.dispatchBrowserMenuCommand;
      if (!dispatch) throw new Error('Velto test bridge is missing dispatchBrowserMenuCommand');
      dispatch(id);
    },
  };
  window.__veltoTest = bridge;
  return bridge;
}
