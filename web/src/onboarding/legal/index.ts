// The terms of service and the privacy notice. The English texts are the backend's own
// files, imported as they are: the seed compares them byte for byte, so they must never
// be edited here. The French texts are for reading only.
import termsEn from '../../../../src/identity/legal/terms-of-service.md?raw';
import privacyEn from '../../../../src/identity/legal/privacy-policy.md?raw';
import termsFr from './conditions-utilisation.fr.md?raw';
import privacyFr from './politique-confidentialite.fr.md?raw';

export const LEGAL_VERSION = '1.0.1';
export const TERMS_EN = termsEn;
export const PRIVACY_EN = privacyEn;

export function legalDocument(kind: 'tos' | 'privacy', language: string): string {
  const french = language === 'fr-FR';
  if (kind === 'tos') return french ? termsFr : termsEn;
  return french ? privacyFr : privacyEn;
}
