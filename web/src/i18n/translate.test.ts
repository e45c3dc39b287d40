import { describe, expect, it } from 'vitest';
import { TRANSLATIONS, buildRegistry, createTranslator, interpolate, localeLabel, placeholdersOf, translate } from './translate';
import { SUPPORTED_LOCALES, normalizeLocaleTag, parseUiLanguage, resolveLocale, uiLanguageSettingValue } from './locales';

const english = TRANSLATIONS.get('en')!;

describe('translation tables', () => {
  it('registers a table for each of the fourteen locales', () => {
    expect([...TRANSLATIONS.keys()].sort()).toEqual([...SUPPORTED_LOCALES].sort());
  });

  it('gives every registered table exactly the English keys', () => {
    const englishKeys = Object.keys(english).sort();
    // Tables only grow as screens are added: a shrinking English table lost texts.
    expect(englishKeys.length).toBeGreaterThanOrEqual(986);
    for (const [code, table] of TRANSLATIONS) {
      expect(SUPPORTED_LOCALES).toContain(code);
      expect(Object.keys(table).sort(), `keys of ${code}`).toEqual(englishKeys);
    }
  });

  it('keeps the English placeholders in every translation, and no other', () => {
    const mismatches: string[] = [];
    for (const [code, table] of TRANSLATIONS) {
      for (const [key, text] of Object.entries(english)) {
        const want = placeholdersOf(text);
        const got = placeholdersOf(table[key] ?? '');
        if (new Set(want).size !== new Set(got).size || want.some((p) => !got.includes(p))) {
          mismatches.push(`${code} ${key}: ${JSON.stringify(got)} vs ${JSON.stringify(want)}`);
        }
        if ((table[key] ?? '').trim() === '') mismatches.push(`${code} ${key}: empty`);
      }
    }
    expect(mismatches).toEqual([]);
  });

  it('registers tables by file name and never lets another file replace English', () => {
    const registry = buildRegistry({
      './locales/en.json': { a: 'A' },
      './locales/fr_fr.json': { a: 'Fr' },
      './locales/xx-YY.json': { a: 'X' },
      './locales/en-GB.json': { a: 'B' },
    });
    expect(registry.get('en')).toEqual({ a: 'A' });
    expect(registry.get('fr-FR')).toEqual({ a: 'Fr' });
    expect([...registry.keys()].sort()).toEqual(['en', 'fr-FR']);
  });
});

describe('translate', () => {
  it('fills placeholders, leaves unknown ones, and applies no escaping', () => {
    expect(interpolate('Hi {name}, {missing}', { name: '<b>Ann</b>' })).toBe('Hi <b>Ann</b>, {missing}');
    expect(translate('en', 'status.vault.notFound')).toBe('Vault not found: {path}');
    expect(translate('en', 'status.conflict.count', { count: 3, plural: 's' })).toBe('3 conflicts');
  });

  it('drops the English plural suffix in other locales', () => {
    const german = translate('de-DE', 'status.conflict.count', { count: 3, plural: 's' });
    expect(german).toContain('3');
    expect(german).not.toContain('{');
    expect(german).toBe(interpolate(TRANSLATIONS.get('de-DE')!['status.conflict.count'], { count: 3, plural: '' }));
  });

  it('falls back to English for an unknown locale and to the key for an unknown key', () => {
    expect(translate('xx', 'common.save')).toBe('Save');
    expect(createTranslator('fr-FR')('no.such.key')).toBe('no.such.key');
  });

  it('names languages in the display language', () => {
    expect(localeLabel('fr-FR', 'en')).toBe('French');
    expect(localeLabel('en', 'fr-FR')).not.toBe('English');
  });
});

describe('locale resolution', () => {
  it.each([
    ['en-US', 'en'], ['fr', 'fr-FR'], ['FR_fr', 'fr-FR'], ['es_MX', 'es-ES'], ['es-419', 'es-ES'],
    ['zh', 'zh-CN'], ['zh_tw', 'zh-TW'], ['zh-Hant-TW', null], ['pt', null], ['pt-PT', 'pt-PT'],
    ['pt-br', 'pt-BR'], ['pl', 'pl-PL'], ['vi-VN', 'vi'], ['fr-CA', null], ['', null], ['  ', null],
  ])('normalizeLocaleTag(%j) = %j', (tag, expected) => {
    expect(normalizeLocaleTag(tag)).toBe(expected);
  });

  it.each([
    [null, ['fr-CA', 'en-US'], 'en'],
    ['system', ['fr-CA', 'en-US'], 'en'],
    ['AUTO', ['fr', 'en-US'], 'fr-FR'],
    ['xx', ['fr', 'en-US'], 'fr-FR'],
    ['zh-Hant-TW', ['ja'], 'ja-JP'],
    ['pl-PL', ['fr'], 'pl-PL'],
    [42, [], 'en'],
    [null, ['pt'], 'en'],
  ])('resolveLocale(%j, %j) = %j', (setting, languages, expected) => {
    expect(resolveLocale(setting, languages)).toBe(expected);
  });

  it('stores a language choice as a code or null', () => {
    expect(parseUiLanguage(' System ')).toBe('system');
    expect(uiLanguageSettingValue('system')).toBeNull();
    expect(uiLanguageSettingValue('auto')).toBeNull();
    expect(uiLanguageSettingValue('klingon')).toBeNull();
    expect(uiLanguageSettingValue('pl-PL')).toBe('pl-PL');
    expect(uiLanguageSettingValue('de')).toBe('de-DE');
  });
});
