// The small rules that prefill the onboarding profile: the industry of a French activity
// code, the initials avatar, the e-mail check and the company search query.

export const SPECIALTY_DOMAINS = [
  { id: 'legal-compliance', label: 'Droit, juridique, conformité' },
  { id: 'finance-accounting', label: 'Finance, comptabilité' },
  { id: 'consulting-strategy', label: 'Conseil, stratégie, organisation' },
  { id: 'product-innovation', label: 'Produit, innovation, recherche' },
  { id: 'technology-development', label: 'Technologie, développement, données' },
  { id: 'communication-advertising', label: 'Communication, publicité' },
  { id: 'sales-business-development', label: 'Vente, commercial, développement commercial' },
  { id: 'creation-design', label: 'Création, design, image' },
  { id: 'people-training', label: 'Ressources humaines, formation, accompagnement' },
  { id: 'content-publishing', label: 'Contenus, édition, traduction' },
  { id: 'health-care', label: 'Santé, soin' },
  { id: 'construction-real-estate', label: 'Construction, bâtiment, immobilier' },
  { id: 'hospitality-tourism', label: 'Hôtellerie, restauration, tourisme' },
] as const;
export type SpecialtyDomain = (typeof SPECIALTY_DOMAINS)[number]['id'];

export const ONBOARDING_COUNTRIES = [
  { code: 'FR', label: 'France' },
  { code: 'BE', label: 'Belgique' },
  { code: 'CH', label: 'Suisse' },
  { code: 'CA', label: 'Canada' },
  { code: 'OTHER', label: 'Other / Autre' },
] as const;

const inRange = (n: number, low: number, high: number) => n >= low && n <= high;

/** The industry a French activity (APE) code points to, or null. */
export function domainForApeCode(code: string): SpecialtyDomain | null {
  const digits = code.replace(/\D/g, '');
  if (digits.length < 2) return null;
  if (digits.length >= 4) {
    const four = Number(digits.slice(0, 4));
    if (inRange(four, 6910, 6919)) return 'legal-compliance';
    if (inRange(four, 6920, 6929)) return 'finance-accounting';
  }
  const n = Number(digits.slice(0, 2));
  if (inRange(n, 10, 33)) return 'product-innovation';
  if ([41, 42, 43, 68].includes(n)) return 'construction-real-estate';
  if (inRange(n, 45, 47)) return 'sales-business-development';
  if ([55, 56, 79].includes(n)) return 'hospitality-tourism';
  if (n === 58) return 'content-publishing';
  if ([59, 90, 91, 93].includes(n)) return 'creation-design';
  if (inRange(n, 61, 63)) return 'technology-development';
  if (inRange(n, 64, 66)) return 'finance-accounting';
  if (n === 69) return 'legal-compliance';
  if ([70, 71, 78, 82, 77, 80, 81].includes(n)) return 'consulting-strategy';
  if (n === 72) return 'product-innovation';
  if (n === 73) return 'communication-advertising';
  if (n === 74) return 'creation-design';
  if (n === 85) return 'people-training';
  if (inRange(n, 86, 88)) return 'health-care';
  return null;
}

const AVATAR_COLOURS = ['#155DFF', '#38A169', '#D9730D', '#E53E3E', '#805AD5', '#D69E2E', '#319795', '#D53F8C', '#718096'];

function firstLetterOrDigit(word: string): string {
  const match = /[\p{L}\p{N}]/u.exec(word);
  return match ? match[0].toUpperCase() : '?';
}

export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter((w) => w !== '');
  if (words.length === 0) return '?';
  if (words.length === 1) return firstLetterOrDigit(words[0]);
  return firstLetterOrDigit(words[0]) + firstLetterOrDigit(words[words.length - 1]);
}

/** 32-bit FNV-1a over the UTF-16 code units. */
export function fnv1a(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

function luminance(hex: string): number {
  const channel = (offset: number) => {
    const c = parseInt(hex.slice(offset, offset + 2), 16) / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(1) + 0.7152 * channel(3) + 0.0722 * channel(5);
}

const XML_ENTITIES: Record<string, string> = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;' };

export function avatarColour(seed: string): string {
  return AVATAR_COLOURS[fnv1a(seed) % AVATAR_COLOURS.length];
}

/** The initials on a colour chosen by the seed, as an SVG data address. */
export function generateInitialsAvatar(name: string, seed: string): string {
  const initials = initialsOf(name);
  const background = avatarColour(seed);
  const foreground = luminance(background) > 0.55 ? '#0F172A' : '#FFFFFF';
  const size = [...initials].length >= 2 ? 220 : 280;
  const text = initials.replace(/[&<>"']/g, (c) => XML_ENTITIES[c]);
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" width="512" height="512">`
    + `<rect width="512" height="512" fill="${background}"/>`
    + `<text x="50%" y="50%" text-anchor="middle" dominant-baseline="central" font-family="-apple-system, BlinkMacSystemFont, sans-serif" font-weight="600" font-size="${size}" fill="${foreground}">${text}</text>`
    + `</svg>`;
  const bytes = new TextEncoder().encode(svg);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return `data:image/svg+xml;base64,${btoa(binary)}`;
}

export const normalizeCompanyQuery = (query: string) => query.trim().replace(/\s+/g, ' ');

export const isValidEmail = (text: string) => /^.+@.+\..+$/.test(text.trim());
