// The working layout's state: panel widths (stored), the view mode and zoom (per vault,
// else stored locally), the collapsed inspector, and the native window's minimum size.
import { useCallback, useEffect, useRef, useState } from 'react';
import { invokeNativeOnly, isNativeHost } from '../backend';
import { getVaultUiConfig, subscribeVaultUiConfig, updateVaultUiConfig } from '../../inspector/vaultUiConfig';
import {
  LAYOUT_PANELS_KEY, MIN_HEIGHT, VIEW_MODE_KEY, ZOOM_KEY, applyZoom, clampPanel, minWindowWidth, panelsShown, parseLayoutPanels,
  readStorage, readViewMode, readZoom, writeStorage, zoomIn, zoomOut, type LayoutPanels, type ViewMode,
} from './layoutState';

export interface MainLayout {
  panels: LayoutPanels;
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
  const [panels, setPanels] = useState<LayoutPanels>(() => parseLayoutPanels(readStorage(LAYOUT_PANELS_KEY)));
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

  const resize = useCallback((panel: keyof LayoutPanels, delta: number) => {
    setPanels((current) => {
      const next = { ...current, [panel]: clampPanel(panel, current[panel] + delta) };
      if (next[panel] === current[panel]) return current;
      writeStorage(LAYOUT_PANELS_KEY, JSON.stringify(next));
      return next;
    });
  }, []);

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

  const shown = panelsShown(viewMode);
  const minWidth = minWindowWidth(panels, { ...shown, inspector: !inspectorCollapsed });
  useEffect(() => sendMinSize(minWidth), [minWidth, viewMode, inspectorCollapsed]);

  return {
    panels,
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
