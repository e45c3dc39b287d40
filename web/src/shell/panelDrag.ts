// Panel headers that host window controls move the window: a primary press outside any
// control starts a drag, a double press does what the system does for title bars.
import type { MouseEvent } from 'react';
import { invokeNativeOnly, isNativeHost, windowOps } from './backend';

const CONTROL = 'button, input, select, textarea, a, [data-no-drag]';
const ignore = () => {};

export function onPanelHeaderMouseDown(event: MouseEvent): void {
  if (event.button !== 0 || !isNativeHost()) return;
  if ((event.target as HTMLElement).closest(CONTROL)) return;
  event.preventDefault();
  if (event.detail === 2) invokeNativeOnly('perform_current_window_titlebar_double_click').catch(ignore);
  else windowOps.startDragging().catch(ignore);
}
