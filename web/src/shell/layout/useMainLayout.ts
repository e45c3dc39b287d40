// The working layout's state: panel widths (stored), the view mode and zoom (per vault,
// else stored locally), the collapsed inspector, and the native window's minimum size.
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from 'react';
import { invokeNativeOnly, isNativeHost } from '../backend';
import { getVaultUiConfig, subscribeVaultUiConfig, updateVaultUiConfig } from '../../inspector/vaultUiConfig';
import {
  LAYOUT_PANELS_KEY, MIN_HEIGHT, VIEW_MODE_KEY, ZOOM_KEY, applyZoom, clampPanel, minWindowWidth, panelsShown, parseLayoutPanels,
  readStorage, readViewMode, readZoom, writeStorage, zoomIn, zoomOut, type LayoutPanels, type ViewMode,
} from './layoutState';

/**
 * The panel widths, held apart from the window's state: a dragged handle redraws the panel
 * it sizes (see `usePanelWidth`), not the window and every pane in it at each frame.
 */
export interface PanelWidths {
  get(): LayoutPanels;
  subscribe(listener: () => void): () => void;
}

interface PanelWidthStore extends PanelWidths {
  resize(panel: keyof LayoutPanels, delta: number): void;
}

function panelWidthStore(initial: LayoutPanels): PanelWidthStore {
  let panels = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => panels,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    resize(panel, delta) {
      const next = { ...panels, [panel]: clampPanel(panel, panels[panel] + delta) };
      if (next[panel] === panels[panel]) return;
      panels = next;
      writeStorage(LAYOUT_PANELS_KEY, JSON.stringify(next));
      for (const listener of listeners) listener();
    },
  };
}

/** One panel's width, redrawing the caller when it changes. */
export function usePanelWidth(widths: PanelWidths, panel: keyof LayoutPanels): number {
  return useSyncExternalStore(widths.subscribe, () => widths.get()[panel]);
}

export interface MainLayout {
  widths: PanelWidths;
  resize(panel: keyof LayoutPanels, delta: number): void;
  viewMode: ViewMode;
  setViewMode(mode: ViewMode): void;
  zoom: number;
  zoomIn(): void;
  zoomOut(): void;
  zoomReset(): void;
  inspectorCollapsed: boolean;
  toggleInspector(): void;
  setInspectorCollapsed(collapsed: boolean): void;
}

function sendMinSize(minWidth: number) {
  if (!isNativeHost()) return;
  invokeNativeOnly('update_current_window_min_size', { minWidth, minHeight: MIN_HEIGHT, growToFit: true })
    .catch((error) => console.warn('[window] Size constraints failed:', error));
}

export function useMainLayout(vaultPath: string | null): MainLayout {
  const [widths] = useState(() => panelWidthStore(parseLayoutPanels(readStorage(LAYOUT_PANELS_KEY))));
  const [viewMode, setMode] = useState<ViewMode>(() => readViewMode(getVaultUiConfig().view_mode, readStorage(VIEW_MODE_KEY)));
  const [zoom, setZoom] = useState(() => readZoom(getVaultUiConfig().zoom, readStorage(ZOOM_KEY)));
  const [inspectorCollapsed, setInspectorCollapsed] = useState(true);

  // The per-vault configuration decides once it is loaded, and when it changes elsewhere.
  useEffect(() => {
    const follow = () => {
      const config = getVaultUiConfig();
      setMode(readViewMode(config.view_mode, readStorage(VIEW_MODE_KEY)));
      setZoom(readZoom(config.zoom, readStorage(ZOOM_KEY)));
    };
    follow();
    return subscribeVaultUiConfig(follow);
  }, [vaultPath]);

  useEffect(() => applyZoom(zoom), [zoom]);

  const resize = useCallback((panel: keyof LayoutPanels, delta: number) => widths.resize(panel, delta), [widths]);

  const setViewMode = useCallback((mode: ViewMode) => {
    setMode(mode);
    writeStorage(VIEW_MODE_KEY, mode);
    updateVaultUiConfig('view_mode', mode);
  }, []);

  const storeZoom = useCallback((next: number) => {
    setZoom(next);
    writeStorage(ZOOM_KEY, String(next));
    updateVaultUiConfig('zoom', next / 100);
  }, []);
  const zoomRef = useRef(zoom);
  zoomRef.current = zoom;

  // The window's minimum follows the widths without a redraw of the window.
  useEffect(() => {
    const shown = { ...panelsShown(viewMode), inspector: !inspectorCollapsed };
    let sent: number | null = null;
    const follow = () => {
      const minWidth = minWindowWidth(widths.get(), shown);
      if (minWidth === sent) return;
      sent = minWidth;
      sendMinSize(minWidth);
    };
    follow();
    return widths.subscribe(follow);
  }, [widths, viewMode, inspectorCollapsed]);

  return {
    widths,
    resize,
    viewMode,
    setViewMode,
    zoom,
    zoomIn: () => storeZoom(zoomIn(zoomRef.current)),
    zoomOut: () => storeZoom(zoomOut(zoomRef.current)),
    zoomReset: () => storeZoom(100),
    inspectorCollapsed,
    toggleInspector: () => setInspectorCollapsed((c) => !c),
    setInspectorCollapsed,
  };
}
