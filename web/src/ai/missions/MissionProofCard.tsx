// The certified deliverable's proof: dates, the expert's identity badge and the signature.
import { BadgeCheck, TriangleAlert } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import type { MissionFields } from './missionFields';
import { formatProofDate } from './format';

export function MissionProofCard({ fields, t, locale }: { fields: MissionFields; t: Translator; locale: string }) {
  if (fields.signature === '' && fields.certifiedAt === '') return null;
  const address = fields.expertAddress;
  return (
    <section className="mission-card mission-proof" data-testid="mission-proof-card">
      <div className="mission-section__heading">{t('proof.heading')}</div>
      {fields.certifiedAt ? <div className="mission-proof__line">{t('proof.certifiedAt', { date: formatProofDate(fields.certifiedAt, locale) })}</div> : null}
      {fields.deliveredAt ? <div className="mission-proof__line">{t('proof.deliveredAt', { date: formatProofDate(fields.deliveredAt, locale) })}</div> : null}
      {address ? (
        <div className={`mission-identity${fields.expertTest ? ' is-test' : ' is-verified'}`} data-testid="identity-verification-badge">
          {fields.expertTest ? <TriangleAlert size={13} /> : <BadgeCheck size={13} />}
          <span>{t(fields.expertTest ? 'identity.verification.test' : 'identity.verification.verified')}</span>
          <span className="mission-identity__address" title={address}>{address.length > 10 ? `${address.slice(0, 10)}…` : address}</span>
        </div>
      ) : null}
      <div className="mission-proof__signature">{t(fields.signature ? 'identity.verification.signature' : 'identity.verification.noSignature')}</div>
    </section>
  );
}
