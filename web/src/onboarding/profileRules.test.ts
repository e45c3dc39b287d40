import { describe, expect, it } from 'vitest';
import { avatarColour, domainForApeCode, generateInitialsAvatar, initialsOf, isValidEmail, normalizeCompanyQuery } from './profileRules';

describe('onboarding profile rules', () => {
  it.each([
    ['69.10Z', 'legal-compliance'], ['69.20Z', 'finance-accounting'], ['69', 'legal-compliance'], ['71.12B', 'consulting-strategy'],
    ['62.01Z', 'technology-development'], ['01.11Z', null], ['7', null], ['86.21Z', 'health-care'], ['47.11F', 'sales-business-development'],
  ])('APE %s → %s', (code, domain) => {
    expect(domainForApeCode(code)).toBe(domain);
  });

  it.each([['jean-paul de la tour', 'JT'], ['   ', '?'], ['Élodie', 'É'], ['ann -', 'A?'], ['42 ways', '4W']])('initials of %j', (name, initials) => {
    expect(initialsOf(name)).toBe(initials);
  });

  it('draws the avatar on a colour fixed by the seed, with the initials centred', () => {
    expect(avatarColour('/Users/ann/Vault')).toBe(avatarColour('/Users/ann/Vault'));
    const url = generateInitialsAvatar('<b> &', '/v');
    expect(url.startsWith('data:image/svg+xml;base64,')).toBe(true);
    const svg = new TextDecoder().decode(Uint8Array.from(atob(url.split(',')[1]), (c) => c.charCodeAt(0)));
    expect(svg).toContain('font-size="220"');
    expect(svg).toContain('>B?</text>');
    expect(svg).toContain(`fill="${avatarColour('/v')}"`);
  });

  it('checks e-mails and normalises the company query', () => {
    expect(['a@b.c', ' ann@example.org ', 'a@b', '@b.c', 'a@.c', 'plain'].map(isValidEmail)).toEqual([true, true, false, false, false, false]);
    expect(normalizeCompanyQuery('  Acme \t  Conseil\n')).toBe('Acme Conseil');
  });
});
