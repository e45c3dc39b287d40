// Who a note points at: relay address, e-mail and contact name, by the property spellings
// the notes carry.
import type { VaultEntry } from '../../editor/normalize';

function firstText(props: Record<string, unknown>, keys: readonly string[]): string {
  for (const key of keys) {
    const value = props[key];
    const text = Array.isArray(value) ? value[0] : value;
    if (typeof text === 'string' && text.trim() !== '') return text.trim();
  }
  return '';
}

const RELAY_KEYS = ['contact_address', 'contactAddress', 'a2aAddress', 'a2a_address'] as const;
const EMAIL_KEYS = ['email', 'Email', 'contact_email', 'contactEmail', 'client_email', 'clientEmail', 'partner_email', 'partnerEmail'] as const;
const NAME_KEYS = ['contact_name', 'contactName', 'client_name', 'clientName', 'partner_name', 'partnerName'] as const;

export type NoteProperties = Record<string, unknown>;

export const isPerson = (entry: Pick<VaultEntry, 'isA'>) => entry.isA === 'Person';
export const relayAddressOf = (props: NoteProperties) => firstText(props, RELAY_KEYS);
export const emailOf = (props: NoteProperties) => firstText(props, EMAIL_KEYS);
export const contactNameOf = (entry: Pick<VaultEntry, 'isA' | 'title'>, props: NoteProperties) =>
  isPerson(entry) ? entry.title : firstText(props, NAME_KEYS);

/** Person notes with a relay address (or an e-mail), by title in the locale's order. */
export function knownContacts(entries: readonly VaultEntry[], pick: (props: NoteProperties) => string, locale: string) {
  const collator = new Intl.Collator(locale);
  return entries
    .filter((e) => isPerson(e) && pick(e.properties) !== '')
    .map((e) => ({ path: e.path, title: e.title, value: pick(e.properties) }))
    .sort((a, b) => collator.compare(a.title, b.title));
}
