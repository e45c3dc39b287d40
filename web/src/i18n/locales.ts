// The fourteen user-interface locales, in picker order.

export const SUPPORTED_LOCALES = [
  'en', 'it-IT', 'fr-FR', 'de-DE', 'ru-RU', 'es-ES', 'pt-BR', 'pt-PT',
  'zh-CN', 'zh-TW', 'ja-JP', 'ko-KR', 'vi', 'pl-PL',
] as const;

export type LocaleCode = (typeof SUPPORTED_LOCALES)[number];
export const DEFAULT_LOCALE: LocaleCode = 'en';
export const SYSTEM_LANGUAGE = 'system' as const;

export interface LocaleInfo {
  code: LocaleCode;
  dateLocale: string;
  labelKey: string;
  aliases: readonly string[];
  searchKeywords: readonly string[];
}

const LATAM_SPANISH = [
  'es-419', 'es-ar', 'es-bo', 'es-cl', 'es-co', 'es-cr', 'es-cu', 'es-do', 'es-ec', 'es-gt',
  'es-hn', 'es-mx', 'es-ni', 'es-pa', 'es-pe', 'es-pr', 'es-py', 'es-sv', 'es-us', 'es-uy', 'es-ve',
];

export const LOCALE_INFO: readonly LocaleInfo[] = [
  { code: 'en', dateLocale: 'en-US', labelKey: 'locale.en', aliases: ['en', 'en-us', 'en-gb', 'en-ca', 'en-au'], searchKeywords: ['english', 'en'] },
  { code: 'it-IT', dateLocale: 'it-IT', labelKey: 'locale.itIT', aliases: ['it', 'it-it'], searchKeywords: ['italian', 'italiano', 'it', 'it-it'] },
  { code: 'fr-FR', dateLocale: 'fr-FR', labelKey: 'locale.frFR', aliases: ['fr', 'fr-fr'], searchKeywords: ['french', 'francais', 'français', 'fr', 'fr-fr'] },
  { code: 'de-DE', dateLocale: 'de-DE', labelKey: 'locale.deDE', aliases: ['de', 'de-de'], searchKeywords: ['german', 'deutsch', 'de', 'de-de'] },
  { code: 'ru-RU', dateLocale: 'ru-RU', labelKey: 'locale.ruRU', aliases: ['ru', 'ru-ru'], searchKeywords: ['russian', 'russkiy', 'русский', 'ru', 'ru-ru'] },
  { code: 'es-ES', dateLocale: 'es-ES', labelKey: 'locale.esES', aliases: ['es', 'es-es', ...LATAM_SPANISH], searchKeywords: ['spanish', 'espanol', 'español', 'spain', 'latam', 'latin america', 'es', 'es-es'] },
  { code: 'pt-BR', dateLocale: 'pt-BR', labelKey: 'locale.ptBR', aliases: ['pt-br'], searchKeywords: ['portuguese', 'brasil', 'brazilian', 'pt', 'pt-br'] },
  { code: 'pt-PT', dateLocale: 'pt-PT', labelKey: 'locale.ptPT', aliases: ['pt-pt'], searchKeywords: ['portuguese', 'portugal', 'european', 'pt-pt'] },
  { code: 'zh-CN', dateLocale: 'zh-CN', labelKey: 'locale.zhCN', aliases: ['zh', 'zh-cn', 'zh-hans', 'zh-sg'], searchKeywords: ['chinese', 'simplified', 'zh', 'zh-cn', '中文', '简体中文'] },
  { code: 'zh-TW', dateLocale: 'zh-TW', labelKey: 'locale.zhTW', aliases: ['zh-tw', 'zh-hant', 'zh-hk', 'zh-mo'], searchKeywords: ['chinese', 'traditional', 'zh-tw', 'zh-hant', '中文', '繁體中文', '繁体中文'] },
  { code: 'ja-JP', dateLocale: 'ja-JP', labelKey: 'locale.jaJP', aliases: ['ja', 'ja-jp'], searchKeywords: ['japanese', 'nihongo', '日本語', 'ja', 'ja-jp'] },
  { code: 'ko-KR', dateLocale: 'ko-KR', labelKey: 'locale.koKR', aliases: ['ko', 'ko-kr'], searchKeywords: ['korean', 'hangul', '한국어', 'ko', 'ko-kr'] },
  { code: 'vi', dateLocale: 'vi-VN', labelKey: 'locale.vi', aliases: ['vi', 'vi-vn'], searchKeywords: ['vietnamese', 'vietnam', 'viet nam', 'tiếng việt', 'tieng viet', 'việt nam', 'vi'] },
  { code: 'pl-PL', dateLocale: 'pl-PL', labelKey: 'locale.plPL', aliases: ['pl', 'pl-pl'], searchKeywords: ['polish', 'polski', 'polska', 'pl', 'pl-pl'] },
];

const ALIAS_INDEX: ReadonlyMap<string, LocaleCode> = (() => {
  const index = new Map<string, LocaleCode>();
  for (const info of LOCALE_INFO) {
    index.set(info.code.toLowerCase(), info.code);
    for (const alias of info.aliases) index.set(alias, info.code);
  }
  return index;
})();

function infoFor(code: LocaleCode): LocaleInfo {
  return LOCALE_INFO.find((info) => info.code === code) ?? LOCALE_INFO[0];
}

export function isLocaleCode(value: unknown): value is LocaleCode {
  return typeof value === 'string' && (SUPPORTED_LOCALES as readonly string[]).includes(value);
}

/** A language tag as a supported locale code, or null. */
export function normalizeLocaleTag(tag: string): LocaleCode | null {
  const normalized = tag.trim().replace(/_/g, '-').toLowerCase();
  if (normalized === '') return null;
  const direct = ALIAS_INDEX.get(normalized);
  if (direct) return direct;
  const prefixed = SUPPORTED_LOCALES.filter((code) => code.toLowerCase().startsWith(`${normalized}-`));
  return prefixed.length === 1 ? prefixed[0] : null;
}

/** The `ui_language` setting read as "system", a locale code, or null. */
export function parseUiLanguage(value: unknown): LocaleCode | typeof SYSTEM_LANGUAGE | null {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  if (trimmed === '') return null;
  const lower = trimmed.toLowerCase();
  if (lower === 'system' || lower === 'auto') return SYSTEM_LANGUAGE;
  return normalizeLocaleTag(trimmed);
}

/** The value to store in `ui_language`: a code, or null for "follow the system". */
export function uiLanguageSettingValue(value: unknown): LocaleCode | null {
  const parsed = parseUiLanguage(value);
  return parsed === null || parsed === SYSTEM_LANGUAGE ? null : parsed;
}

/** The webview's preferred language tags. */
export function preferredSystemLanguages(): string[] {
  if (typeof navigator === 'undefined') return [];
  const list = Array.isArray(navigator.languages) ? navigator.languages.filter((l) => typeof l === 'string' && l !== '') : [];
  if (list.length > 0) return [...list];
  return typeof navigator.language === 'string' && navigator.language !== '' ? [navigator.language] : [];
}

/** The effective locale for a setting value and the given language tags. */
export function resolveLocale(setting: unknown, languages: readonly string[] = preferredSystemLanguages()): LocaleCode {
  const parsed = parseUiLanguage(setting);
  if (parsed !== null && parsed !== SYSTEM_LANGUAGE) return parsed;
  for (const tag of languages) {
    if (typeof tag !== 'string') continue;
    const code = normalizeLocaleTag(tag);
    if (code) return code;
  }
  return DEFAULT_LOCALE;
}

export function localeSearchKeywords(code: LocaleCode): readonly string[] {
  return infoFor(code).searchKeywords;
}

export function dateLocaleFor(code: LocaleCode): string {
  return infoFor(code).dateLocale;
}

const dateFormats = new Map<string, Intl.DateTimeFormat>();

/** A date format in the interface language's date locale ("en-US" for an unknown code), made once per locale and options. */
export function interfaceDateFormat(locale: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const tag = isLocaleCode(locale) ? dateLocaleFor(locale) : 'en-US';
  const key = `${tag} ${JSON.stringify(options)}`;
  let format = dateFormats.get(key);
  if (!format) dateFormats.set(key, (format = new Intl.DateTimeFormat(tag, options)));
  return format;
}

export function localeLabelKey(code: LocaleCode): string {
  return infoFor(code).labelKey;
}
