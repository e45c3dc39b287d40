// The mission panel: the order's fields, the payment status, accept and refuse, the AI
// draft and the sign-and-send action. Every call that rewrites the note on disk writes the
// editor's pending text first, and certification hashes the text as stored.
import { useEffect, useState, type ReactNode } from 'react';
import { DropdownMenu } from 'radix-ui';
import { Calendar, ChevronDown, CreditCard, Euro, FileText, Layers, Mail, Package, Paperclip, Sparkles, Target, TriangleAlert } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import type { VaultEntry } from '../../editor/normalize';
import { errorText, invokeCommand, requireVaultPath } from '../../shell/backend';
import { statusAccentOrFallback } from '../../properties/colors';
import { queueAiPrompt } from '../promptQueue';
import { emit } from '../../shell/events';
import { agentDraftTiming } from '../aiStream';
import { buildCertificate, type Signature } from './certificate';
import { buildMissionDraftPrompt } from './draftPrompt';
import { deliveryPending, missionPaymentStatus, PAYMENT_STATUSES, type MissionFields, type PaymentStatus } from './missionFields';
import { noteSection, SECTION_ATTACHMENTS, SECTION_FINAL } from './noteSection';
import { MissionSignDialog } from './MissionSignDialog';

export interface MissionPanelProps {
  entry: VaultEntry;
  fields: MissionFields;
  noteText: string;
  vaultPath: string | null;
  expertName: string;
  /** Writes the editor's pending text of the note to disk. */
  flushNote(): Promise<void>;
  onMissionStatusChange(status: string): void;
  onExpertNameSaved(name: string): void;
  t: Translator;
}

const PAYMENT_ACTION_KEY: Record<PaymentStatus, string> = {
  paid: 'mission.action.markPaid',
  manual: 'mission.action.markManual',
  pending: 'mission.action.markPending',
  free: 'mission.action.markFree',
};

function Row({ icon, label, value, children }: { icon: ReactNode; label: string; value?: string; children?: ReactNode }) {
  return (
    <div className="mission-row">
      <span className="mission-row__icon">{icon}</span>
      <span className="mission-row__label">{label}</span>
      {children ?? <span className="mission-row__value" title={value}>{value}</span>}
    </div>
  );
}

export function MissionPanel({ entry, fields, noteText, vaultPath, expertName, flushNote, onMissionStatusChange, onExpertNameSaved, t }: MissionPanelProps) {
  const [pickedPayment, setPickedPayment] = useState<PaymentStatus | null>(null);
  const [statusLine, setStatusLine] = useState('');
  const [signOpen, setSignOpen] = useState(false);
  // A picked payment status is shown for this note until another note is shown.
  useEffect(() => {
    setPickedPayment(null);
    setStatusLine('');
  }, [entry.path]);

  const status = fields.missionStatus;
  const payment = pickedPayment ?? missionPaymentStatus(fields);
  const pending = deliveryPending(fields);
  const finalBody = noteSection(noteText, SECTION_FINAL);
  const attachments = noteSection(noteText, SECTION_ATTACHMENTS);
  const accent = statusAccentOrFallback(status);
  const canSign = (status === 'in_review' || status === 'failed' || pending) && finalBody.trim() !== '';

  const setPayment = async (next: PaymentStatus) => {
    await flushNote();
    await invokeCommand('mission_update_payment_status', { vaultPath: requireVaultPath(vaultPath), notePath: entry.path, status: next });
    setPickedPayment(next);
  };
  const report = (error: unknown) => setStatusLine(errorText(error));

  const accept = () => setPayment('manual').then(() => setStatusLine(t('mission.panel.acceptedPending')), report);
  const refuse = async () => {
    try {
      await flushNote();
      await invokeCommand('mission_update_status', { vaultPath: requireVaultPath(vaultPath), notePath: entry.path, status: 'failed' });
      onMissionStatusChange('failed');
    } catch (error) {
      report(error);
    }
  };

  const prepare = () => {
    const prompt = buildMissionDraftPrompt(fields, noteText, entry.path);
    // The brief comes from the relay: the chat that drafts from it runs in safe mode.
    queueAiPrompt(prompt, [{ title: entry.title, path: entry.path, type: entry.isA ?? 'Mission' }], 'safe');
    emit('velto:open-ai-chat');
    try {
      onMissionStatusChange('in_review');
    } catch {
      console.warn('[PrepareMissionButton] could not mark mission in review');
    }
  };

  const certify = async (signature: Signature) => {
    try {
      if (fields.missionId === '') throw new Error(t('missions.certify.missingId'));
      await flushNote();
      const stored = await invokeCommand('get_note_content', { path: entry.path, vaultPath });
      const vault = requireVaultPath(vaultPath);
      const certificate = await buildCertificate(typeof stored === 'string' ? stored : '', signature, agentDraftTiming());
      const answer = await invokeCommand('certify_mission', {
        missionId: fields.missionId,
        vaultPath: vault,
        localOnly: fields.paymentIntentId === '',
        certificate,
      });
      if (signature.expertName !== '' && signature.expertName !== expertName.trim()) onExpertNameSaved(signature.expertName);
      const delivered = answer?.delivered === true;
      setStatusLine(t(delivered ? 'mission.panel.statusSent' : 'mission.panel.statusCertifiedPendingDelivery'));
      onMissionStatusChange(delivered ? 'delivered' : 'certified');
    } catch (error) {
      setStatusLine(t('mission.panel.statusFailed'));
      throw error;
    }
  };

  const optional: Array<[ReactNode, string, string]> = [
    [<Mail size={13} key="i" />, t('property.label.clientEmail'), fields.clientEmail],
    [<Target size={13} key="i" />, t('property.label.scopeSummary'), fields.scopeSummary],
    [<Layers size={13} key="i" />, t('property.label.unitOfWork'), fields.unitOfWork],
    [<CreditCard size={13} key="i" />, t('property.label.pricingTier'), fields.pricingTier],
    [<Package size={13} key="i" />, t('property.label.deliverableExpected'), fields.deliverableExpected],
    [<Calendar size={13} key="i" />, t('property.label.dueDate'), fields.dueDate],
    [<TriangleAlert size={13} key="i" />, t('mission.panel.stakes.label'), fields.stakes],
  ];

  return (
    <section className="mission-card mission-panel" data-testid="mission-validation-panel">
      <header className="mission-panel__header">
        <span className="mission-section__heading">{t('mission.panel.heading')}</span>
        <span className="mission-badge" data-testid="mission-status-badge" data-status={status} style={{ background: accent.background, color: accent.text }}>
          <span className="mission-badge__dot" style={{ background: accent.text }} />
          {t(`mission.status.${status}`) === `mission.status.${status}` ? status : t(`mission.status.${status}`)}
        </span>
      </header>
      <Row icon={<FileText size={13} />} label={t('property.label.serviceTitle')} value={fields.serviceTitle} />
      {optional.filter(([, , value]) => value !== '').map(([icon, label, value]) => <Row key={label} icon={icon} label={label} value={value} />)}
      {fields.priceEur !== null ? (
        <>
          <Row icon={<Euro size={13} />} label={t('property.label.priceEur')} value={`${fields.priceEur} EUR`} />
          <div className="mission-row__helper">{t('mission.panel.price.helper')}</div>
        </>
      ) : null}
      <Row icon={<CreditCard size={13} />} label={t('property.label.paymentStatus')}>
        <DropdownMenu.Root>
          <DropdownMenu.Trigger className="mission-menu-trigger" data-testid="mission-payment-trigger" data-payment={payment}>
            {t(`payment.status.${payment}`)} <ChevronDown size={12} />
          </DropdownMenu.Trigger>
          <DropdownMenu.Portal>
            <DropdownMenu.Content className="mission-menu" align="end" sideOffset={4}>
              {PAYMENT_STATUSES.map((option) => (
                <DropdownMenu.Item key={option} className="mission-menu__item" data-testid={`mission-payment-action-${option}`}
                  onSelect={() => void setPayment(option).catch(report)}>
                  {t(PAYMENT_ACTION_KEY[option])}
                </DropdownMenu.Item>
              ))}
            </DropdownMenu.Content>
          </DropdownMenu.Portal>
        </DropdownMenu.Root>
      </Row>
      {attachments.trim() !== '' ? (
        <div className="mission-attachments">
          <div className="mission-row__label"><Paperclip size={12} /> {t('mission.panel.attachmentsLabel')}</div>
          <pre className="mission-attachments__text">{attachments}</pre>
        </div>
      ) : null}
      {pending ? <div className="mission-notice is-warning" data-testid="mission-delivery-pending">{t('mission.panel.deliveryPending')}</div> : null}
      {payment !== 'pending' && fields.paymentIntentId === '' ? <div className="mission-notice" data-testid="mission-manual-delivery">{t('mission.panel.manualDeliveryNotice')}</div> : null}
      <div className="mission-panel__actions">
        {status === 'in_review' && payment === 'pending' ? (
          <button type="button" className="mission-button is-primary" data-testid="mission-accept" onClick={() => void accept()}>{t('mission.action.accept')}</button>
        ) : null}
        {status === 'in_review' ? (
          <button type="button" className="mission-button" data-testid="prepare-mission-button" onClick={prepare}>
            <Sparkles size={13} /> {t('mission.prepareButton.label')}
          </button>
        ) : null}
        <button type="button" className="mission-button is-primary" data-testid="open-certify-dialog" disabled={!canSign} onClick={() => setSignOpen(true)}>
          {t(pending ? 'mission.panel.retryDeliveryButton' : 'mission.panel.signButton')}
        </button>
        {status === 'draft' || status === 'in_review' ? (
          <button type="button" className="mission-button is-danger" data-testid="mission-refuse" onClick={() => void refuse()}>{t('mission.action.refuse')}</button>
        ) : null}
      </div>
      <div className="mission-status-line" role="status" data-testid="mission-status-line">{statusLine}</div>
      <MissionSignDialog open={signOpen} rememberedName={expertName} onClose={() => setSignOpen(false)} onSign={certify} t={t} />
    </section>
  );
}
