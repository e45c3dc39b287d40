// The main window's layout rules apart from React: panel widths and their limits, the
// window's minimum width, the view mode and zoom as stored, and the note history.
import { emit } from '../events';

export type ViewMode = 'all' | 'editor-list' | 'editor-only';
export const VIEW_MODES: readonly ViewMode[] = ['all', 'editor-list', 'editor-only'];

export interface LayoutPanels {
  sidebar: number;
  noteList: number;
  inspector: number;
}

export const PANEL_LIMITS: Readonly<Record<keyof LayoutPanels, { default: number; min: number; max: number }>> = {
  sidebar: { default: 250, min: 220, max: 400 },
  noteList: { default: 300, min: 220, max: 500 },
  inspector: { default: 280, min: 240, max: 500 },
};

export const LAYOUT_PANELS_KEY = 'velto:layout-panels';
export const VIEW_MODE_KEY = 'velto-view-mode';
export const ZOOM_KEY = 'velto:zoom-level';
export const MIN_HEIGHT = 400;
const EDITOR_MIN = 480;

export function clampPanel(panel: keyof LayoutPanels, value: unknown): number {
  const limits = PANEL_LIMITS[panel];
  if (typeof value !== 'number' || !Number.isFinite(value)) return limits.default;
  return Math.min(limits.max, Math.max(limits.min, value));
}

/** The stored widths; anything unreadable gives the defaults, numbers are clamped. */
export function parseLayoutPanels(stored: string | null): LayoutPanels {
  let raw: unknown = null;
  try {
    raw = stored === null ? null : JSON.parse(stored);
  } catch {
    raw = null;
  }
  const record = raw && typeof raw === 'object' && !Array.isArray(raw) ? (raw as Record<string, unknown>) : {};
  return { sidebar: clampPanel('sidebar', record.sidebar), noteList: clampPanel('noteList', record.noteList), inspector: clampPanel('inspector', record.inspector) };
}

export function minWindowWidth(panels: LayoutPanels, shown: { sidebar: boolean; noteList: boolean; inspector: boolean }): number {
  let width = EDITOR_MIN;
  if (shown.sidebar) width += Math.round(Math.max(220, panels.sidebar));
  if (shown.noteList) width += Math.round(Math.max(220, panels.noteList));
  if (shown.inspector) width += Math.round(Math.max(240, panels.inspector));
  return width;
}

export function panelsShown(mode: ViewMode): { sidebar: boolean; noteList: boolean } {
  return { sidebar: mode === 'all', noteList: mode !== 'editor-only' };
}

export function readViewMode(configured: unknown, stored: string | null): ViewMode {
  if (VIEW_MODES.includes(configured as ViewMode)) return configured as ViewMode;
  if (VIEW_MODES.includes(stored as ViewMode)) return stored as ViewMode;
  return 'all';
}

export const ZOOM_MIN = 80;
export const ZOOM_MAX = 150;
const validZoom = (n: number) => Number.isFinite(n) && n >= ZOOM_MIN && n <= ZOOM_MAX;

/** The per-vault factor first (1.1 is 110 %), then the stored multiple of ten, else 100. */
export function readZoom(configFactor: unknown, stored: string | null): number {
  if (typeof configFactor === 'number') {
    const percent = Math.round(configFactor * 100);
    if (validZoom(percent)) return Math.round(percent / 10) * 10;
  }
  const local = stored === null ? NaN : Number(stored);
  if (stored !== null && stored.trim() !== '' && validZoom(local) && local % 10 === 0) return local;
  return 100;
}

export const zoomIn = (n: number) => Math.min(ZOOM_MAX, n + 10);
export const zoomOut = (n: number) => Math.max(ZOOM_MIN, n - 10);

/** Applies the zoom to the page; overlays read the factor to keep their size. */
export function applyZoom(n: number, root: HTMLElement = document.documentElement): void {
  root.style.setProperty('zoom', `${n}%`);
  root.style.setProperty('--velto-overlay-zoom-factor', String(n / 100));
  root.style.setProperty('--velto-overlay-zoom-inverse', String(100 / n));
  emit('velto-zoom-change');
}

// ---- note history --------------------------------------------------------------------

export const HISTORY_LIMIT = 200;

export interface NoteHistory {
  paths: readonly string[];
  cursor: number;
}

export const EMPTY_HISTORY: NoteHistory = { paths: [], cursor: -1 };

export function pushHistory(history: NoteHistory, path: string): NoteHistory {
  if (history.paths[history.cursor] === path) return history;
  const kept = [...history.paths.slice(0, history.cursor + 1), path];
  const paths = kept.length > HISTORY_LIMIT ? kept.slice(kept.length - HISTORY_LIMIT) : kept;
  return { paths, cursor: paths.length - 1 };
}

/** The nearest earlier (-1) or later (+1) path that still names a note, or null. */
export function stepHistory(history: NoteHistory, direction: -1 | 1, exists: (path: string) => boolean): NoteHistory | null {
  for (let i = history.cursor + direction; i >= 0 && i < history.paths.length; i += direction) {
    if (exists(history.paths[i])) return { paths: history.paths, cursor: i };
  }
  return null;
}

// ---- storage -------------------------------------------------------------------------

export function readStorage(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeStorage(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    // Storage may be unavailable; the layout still works for this session.
  }
}
