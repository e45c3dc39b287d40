// What a mission note says about itself, read from its frontmatter.
import { parseFrontmatterLight, type LightValue } from '../../properties/frontmatterLight';

export const MISSION_STATUSES = ['draft', 'in_review', 'paid', 'certified', 'delivered', 'failed'] as const;
export type MissionStatus = (typeof MISSION_STATUSES)[number];
/** Menu order. */
export const PAYMENT_STATUSES = ['paid', 'manual', 'pending', 'free'] as const;
export type PaymentStatus = (typeof PAYMENT_STATUSES)[number];

export interface MissionFields {
  missionId: string;
  missionStatus: string;
  serviceTitle: string;
  clientEmail: string;
  scopeSummary: string;
  unitOfWork: string;
  pricingTier: string;
  deliverableExpected: string;
  dueDate: string;
  stakes: string;
  paymentIntentId: string;
  paymentStatus: string;
  deliveredAt: string;
  certifiedAt: string;
  signature: string;
  expertAddress: string;
  expertTest: boolean;
  priceEur: number | null;
}

export type Frontmatter = Record<string, LightValue>;

export function textField(fm: Frontmatter, key: string): string {
  const value = fm[key];
  if (typeof value === 'string') return value.trim();
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return '';
}

export function readMissionFrontmatter(noteText: string): Frontmatter {
  return parseFrontmatterLight(noteText);
}

export function missionFields(fm: Frontmatter, noteTitle: string): MissionFields {
  const price = fm.price_eur;
  const priceNumber = typeof price === 'number' ? price : typeof price === 'string' && price.trim() !== '' ? Number(price) : NaN;
  return {
    missionId: textField(fm, 'mission_id'),
    missionStatus: textField(fm, 'mission_status') || 'draft',
    serviceTitle: textField(fm, 'service_title') || noteTitle,
    clientEmail: textField(fm, 'client_email'),
    scopeSummary: textField(fm, 'scope_summary'),
    unitOfWork: textField(fm, 'unit_of_work'),
    pricingTier: textField(fm, 'pricing_tier'),
    deliverableExpected: textField(fm, 'deliverable_expected'),
    dueDate: textField(fm, 'due_date'),
    stakes: textField(fm, 'stakes'),
    paymentIntentId: textField(fm, 'payment_intent_id'),
    paymentStatus: textField(fm, 'payment_status'),
    deliveredAt: textField(fm, 'delivered_at'),
    certifiedAt: textField(fm, 'certified_at'),
    signature: textField(fm, 'signature'),
    expertAddress: textField(fm, 'expert_address'),
    expertTest: fm.expert_test === true || textField(fm, 'expert_test') === 'true',
    priceEur: Number.isFinite(priceNumber) ? priceNumber : null,
  };
}

const isPaymentStatus = (value: string): value is PaymentStatus => (PAYMENT_STATUSES as readonly string[]).includes(value);

export function missionPaymentStatus(fields: Pick<MissionFields, 'paymentStatus' | 'paymentIntentId'>): PaymentStatus {
  if (isPaymentStatus(fields.paymentStatus)) return fields.paymentStatus;
  return fields.paymentIntentId !== '' ? 'paid' : 'pending';
}

/** Paid and not yet delivered: the certificate reached the relay but the delivery did not. */
export const deliveryPending = (f: MissionFields) => f.missionStatus === 'paid' && f.deliveredAt === '';

/** A remembered expert name is usable unless it is blank or the test placeholder. */
export const validExpertName = (name: string | null | undefined) => {
  const trimmed = (name ?? '').trim();
  return trimmed !== '' && trimmed !== 'expert_test';
};
