// The public catalogue of expert services the find-expert dialog searches.
import { WEB_CONFIG } from './webConfig';

export interface ExpertService {
  slug: string;
  title: string;
  priceEur: number;
  deliveryHours: number;
  description: string;
}

export const EXPERT_SERVICES: readonly ExpertService[] = [
  {
    slug: 'cadrage-architecture',
    title: 'Architecture Framing',
    priceEur: 250,
    deliveryHours: 48,
    description: 'Structured framing of an architecture decision: context, options, trade-offs, recommended path. Delivered as a written ADR-style brief, audited and signed.',
  },
  {
    slug: 'audit-architecture-express',
    title: 'Express Architecture Audit',
    priceEur: 300,
    deliveryHours: 72,
    description: 'Express audit of an existing system or module. Identifies risks, anti-patterns and concrete remediation steps. Returned with a Certificate of Production.',
  },
  {
    slug: 'revue-code-critique',
    title: 'Critical Code Review',
    priceEur: 200,
    deliveryHours: 48,
    description: 'Targeted review of a critical code path. Behavioral risks, blind spots, missing tests. Each finding is signed with professional liability engaged.',
  },
];

export function searchServices(query: string, services: readonly ExpertService[] = EXPERT_SERVICES, expertName: string = WEB_CONFIG.expert.displayName): ExpertService[] {
  const q = query.trim().toLowerCase();
  if (q === '') return [...services];
  return services.filter((s) => `${s.title} ${s.description} ${expertName}`.toLowerCase().includes(q));
}

export function serviceUrl(base: string, slug: string, expertAddress: string = WEB_CONFIG.expert.address): string {
  return `${base.replace(/\/+$/, '')}/a/${expertAddress}/${slug}`;
}
