// Lookup with interpolation over the fourteen translation tables. Texts come back as
// plain strings: callers render them as text (never as HTML), which is what makes
// unescaped interpolation safe.
import { DEFAULT_LOCALE, localeLabelKey, normalizeLocaleTag, type LocaleCode } from './locales';

export type TranslationTable = Readonly<Record<string, string>>;
export type TranslationParams = Readonly<Record<string, unknown>>;

const modules = import.meta.glob<TranslationTable>('../locales/*.json', { eager: true, import: 'default' });

/** Builds the table registry from `./locales/<code>.json` modules. */
export function buildRegistry(files: Record<string, TranslationTable>): Map<LocaleCode, TranslationTable> {
  const registry = new Map<LocaleCode, TranslationTable>();
  const english = Object.entries(files).find(([name]) => fileStem(name) === 'en');
  registry.set(DEFAULT_LOCALE, english ? english[1] : {});
  for (const [name, table] of Object.entries(files)) {
    const stem = fileStem(name);
    if (stem === 'en') continue;
    const code = normalizeLocaleTag(stem);
    if (!code || code === DEFAULT_LOCALE) continue;
    registry.set(code, table);
  }
  return registry;
}

function fileStem(name: string): string {
  const base = name.slice(name.lastIndexOf('/') + 1);
  return base.endsWith('.json') ? base.slice(0, -'.json'.length) : base;
}

export const TRANSLATIONS: ReadonlyMap<LocaleCode, TranslationTable> = buildRegistry(modules);

const PLACEHOLDER = /\{(\w+)\}/g;

/** Fills `{name}` placeholders; unknown names stay as written. No escaping is applied. */
export function interpolate(text: string, params?: TranslationParams): string {
  if (!params) return text;
  return text.replace(PLACEHOLDER, (whole, name: string) =>
    Object.prototype.hasOwnProperty.call(params, name) ? String(params[name]) : whole,
  );
}

/** The text of a key in a locale, else the English text, else the key itself. */
export function translate(locale: string, key: string, params?: TranslationParams): string {
  const table = TRANSLATIONS.get(locale as LocaleCode);
  const english = TRANSLATIONS.get(DEFAULT_LOCALE);
  const text = table?.[key] ?? english?.[key] ?? key;
  let effective = params;
  if (params && locale !== DEFAULT_LOCALE && Object.prototype.hasOwnProperty.call(params, 'plural')) {
    effective = { ...params, plural: '' };
  }
  return interpolate(text, effective);
}

export type Translator = (key: string, params?: TranslationParams) => string;

export function createTranslator(locale: string = DEFAULT_LOCALE): Translator {
  return (key, params) => translate(locale, key, params);
}

/** The name of a language in the display language. */
export function localeLabel(code: LocaleCode, displayLocale: string = code): string {
  return translate(displayLocale, localeLabelKey(code));
}

/** The placeholder names of a text, sorted. */
export function placeholdersOf(text: string): string[] {
  return [...text.matchAll(PLACEHOLDER)].map((m) => m[1]).sort();
}
