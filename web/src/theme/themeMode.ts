// The light/dark theme mode: one attribute and one class on the root element, mirrored
// into local storage so that the start page paints the right theme before any script.

export type ThemeMode = 'light' | 'dark';
export const THEME_STORAGE_KEY = 'velto-theme';

/** The fixed nonce carried by style elements inserted at run time (matches the CSP). */
export const RUNTIME_STYLE_NONCE = 'velto-runtime-style';

export function isThemeMode(value: unknown): value is ThemeMode {
  return value === 'light' || value === 'dark';
}

export function readStoredTheme(): ThemeMode | null {
  try {
    const stored = window.localStorage.getItem(THEME_STORAGE_KEY);
    return isThemeMode(stored) ? stored : null;
  } catch {
    return null;
  }
}

export function applyTheme(mode: ThemeMode, root: HTMLElement = document.documentElement): void {
  root.setAttribute('data-theme', mode);
  root.classList.toggle('dark', mode === 'dark');
}

/** Applies the stored mode (default light); used when the entry script starts. */
export function applyStoredTheme(): ThemeMode {
  const mode = readStoredTheme() ?? 'light';
  applyTheme(mode);
  return mode;
}

/** The mode in force: the `theme_mode` setting, else the stored mode, else light. */
export function resolveThemeMode(settingValue: unknown): ThemeMode {
  if (isThemeMode(settingValue)) return settingValue;
  return readStoredTheme() ?? 'light';
}

/** Applies a mode and writes it back for the start page. */
export function applyAndStoreTheme(mode: ThemeMode): void {
  applyTheme(mode);
  try {
    window.localStorage.setItem(THEME_STORAGE_KEY, mode);
  } catch {
    /* storage unavailable: the page still shows the mode */
  }
}

/** The mode shown by the root element now (unknown values count as light). */
export function currentRootTheme(root: HTMLElement = document.documentElement): ThemeMode {
  return root.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
}
