// Sending a mission outward: a structured brief through the relay to a person or agent,
// and an e-mail draft that carries an encrypted invite link to a mission.
import { useEffect, useMemo, useState } from 'react';
import { Dialog } from 'radix-ui';
import { Mail, Send } from 'lucide-react';
import type { Translator } from '../../i18n/translate';
import type { VaultEntry } from '../../editor/normalize';
import { errorText, invokeCommand } from '../../shell/backend';
import { captureEvent } from '../../shell/telemetry';
import { openExternalUrl } from '../../properties/values';
import { contactNameOf, emailOf, isPerson, knownContacts, relayAddressOf, type NoteProperties } from './contacts';
import { checkEmail, mailtoUrl } from './invites';
import { requestMissionCycleRefresh } from './missionCommands';
import { WEB_CONFIG } from './webConfig';

interface NoteScope {
  entry: VaultEntry;
  properties: NoteProperties;
  noteText: string;
  entries: readonly VaultEntry[];
  vaultPath: string | null;
  locale: string;
  toast(text: string): void;
  t: Translator;
}

const METHODS = ['request', 'inquiry', 'invite'] as const;

export function SendBriefAction(props: NoteScope) {
  const { entry, properties, noteText, entries, locale, toast, t } = props;
  const [open, setOpen] = useState(false);
  const person = isPerson(entry);
  const contacts = useMemo(() => (open ? knownContacts(entries, (p) => relayAddressOf(p), locale) : []), [open, entries, locale]);
  const [selected, setSelected] = useState('');
  const [address, setAddress] = useState('');
  const [contactName, setContactName] = useState('');
  const [method, setMethod] = useState<(typeof METHODS)[number]>('inquiry');
  const [subject, setSubject] = useState('');
  const [brief, setBrief] = useState('');
  const [context, setContext] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const start = () => {
    setMethod(person ? 'invite' : 'inquiry');
    setSubject(entry.title);
    setBrief(noteText);
    setContext('');
    setAddress(person ? relayAddressOf(properties) : '');
    setContactName(person ? entry.title : '');
    setSelected('');
    setError(null);
    setOpen(true);
  };

  const send = async () => {
    if (busy) return;
    if (address.trim() === '') return setError(t('a2a.error.missingAddress'));
    if (brief.trim() === '') return setError(t('a2a.error.missingBrief'));
    const request: Record<string, string> = {
      recipientAddress: address.trim(),
      method,
      subject: subject.trim(),
      briefMarkdown: brief.trim(),
      sourceNotePath: entry.path,
    };
    if (context.trim() !== '') request.contextMarkdown = context.trim();
    if (contactName.trim() !== '') request.contactName = contactName.trim();
    setBusy(true);
    setError(null);
    try {
      await invokeCommand('a2a_send_outbound_message', { request });
      setOpen(false);
      toast(t('a2a.success.sent'));
    } catch (failure) {
      console.warn('A2A relay send failed', errorText(failure));
      setError(t('a2a.error.relayUnavailable'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <>
      <button type="button" className="mission-button" data-testid="open-send-brief-dialog" onClick={start}>
        <Send size={13} /> {t(person ? 'a2a.action.invitePerson' : 'a2a.action.requestFeedback')}
      </button>
      <Dialog.Root open={open} onOpenChange={(o) => !o && !busy && setOpen(false)}>
        <Dialog.Portal>
          <Dialog.Overlay className="dialog-overlay" />
          <Dialog.Content className="dialog mission-dialog" data-testid="send-brief-dialog">
            <Dialog.Title className="dialog__title">{t('a2a.dialog.title')}</Dialog.Title>
            <Dialog.Description className="dialog__description">{t('a2a.dialog.description')}</Dialog.Description>
            {contacts.length > 0 ? (
              <>
                <label className="dialog__label" htmlFor="send-brief-contact">{t('a2a.dialog.knownContactLabel')}</label>
                <div className="mission-inline">
                  <select id="send-brief-contact" className="dialog__input" data-testid="send-brief-contact" value={selected} onChange={(e) => {
                    const contact = contacts.find((c) => c.path === e.target.value);
                    setSelected(e.target.value);
                    if (contact) {
                      setAddress(contact.value);
                      setContactName(contact.title);
                    }
                  }}>
                    <option value="" disabled>{t('a2a.dialog.recipientPlaceholder')}</option>
                    {contacts.map((c) => <option key={c.path} value={c.path}>{`${c.title} · ${c.value}`}</option>)}
                  </select>
                  {selected ? <button type="button" className="filter-text-button" data-testid="send-brief-use-typed" onClick={() => {
                    setSelected('');
                    setContactName('');
                  }}>{t('a2a.dialog.useTypedAddress')}</button> : null}
                </div>
              </>
            ) : null}
            <label className="dialog__label" htmlFor="send-brief-address">{t('a2a.dialog.addressLabel')}</label>
            <input id="send-brief-address" className="dialog__input" data-testid="send-brief-address" spellCheck={false} autoComplete="off"
              placeholder={t('a2a.dialog.addressPlaceholder')} value={address} onChange={(e) => setAddress(e.target.value)} />
            <label className="dialog__label" htmlFor="send-brief-method">{t('a2a.dialog.methodLabel')}</label>
            <select id="send-brief-method" className="dialog__input" data-testid="send-brief-method" value={method} onChange={(e) => setMethod(e.target.value as (typeof METHODS)[number])}>
              {METHODS.map((m) => <option key={m} value={m}>{t(`a2a.method.${m}`)}</option>)}
            </select>
            <label className="dialog__label" htmlFor="send-brief-subject">{t('a2a.dialog.subjectLabel')}</label>
            <input id="send-brief-subject" className="dialog__input" data-testid="send-brief-subject" spellCheck={false}
              placeholder={t('a2a.dialog.subjectPlaceholder')} value={subject} onChange={(e) => setSubject(e.target.value)} />
            <label className="dialog__label" htmlFor="send-brief-brief">{t('a2a.dialog.briefLabel')}</label>
            <textarea id="send-brief-brief" className="dialog__input mission-dialog__textarea" rows={6} data-testid="send-brief-brief" spellCheck={false}
              value={brief} onChange={(e) => setBrief(e.target.value)} />
            <label className="dialog__label" htmlFor="send-brief-context">{t('a2a.dialog.contextLabel')}</label>
            <textarea id="send-brief-context" className="dialog__input mission-dialog__textarea" rows={3} data-testid="send-brief-context" spellCheck={false}
              value={context} onChange={(e) => setContext(e.target.value)} />
            {error ? <div className="dialog__error" role="alert" data-testid="send-brief-error">{error}</div> : null}
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" disabled={busy} onClick={() => setOpen(false)}>{t('common.cancel')}</button>
              <button type="button" className="dialog__button is-primary" disabled={busy} data-testid="send-brief-send" onClick={() => void send()}>
                {busy ? t('a2a.dialog.sending') : t('a2a.dialog.send')}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </>
  );
}

export function EmailInviteAction(props: NoteScope & { missionId: string }) {
  const { entry, properties, entries, vaultPath, missionId, locale, toast, t } = props;
  const [open, setOpen] = useState(false);
  const contacts = useMemo(() => (open ? knownContacts(entries, (p) => emailOf(p), locale) : []), [open, entries, locale]);
  const [selected, setSelected] = useState('');
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [message, setMessage] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    if (!open) return;
    setSelected('');
    setName(contactNameOf(entry, properties));
    setEmail(emailOf(properties));
    setMessage(t('invite.email.defaultMessageMission', { title: entry.title }));
    setError(null);
    // Reset on every opening only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  const openDraft = async () => {
    if (busy) return;
    const address = email.trim();
    const check = checkEmail(address);
    if (check === 'missing') return setError(t('invite.email.error.missingEmail'));
    if (check === 'invalid') return setError(t('invite.email.error.invalidEmail'));
    setBusy(true);
    setError(null);
    const recipientName = name.trim();
    try {
      const minted = await invokeCommand('invite_mint_for_mission', {
        request: { vaultPath, missionId, recipientEmail: address, recipientName },
      });
      const inviteUrl = minted?.inviteUrl || WEB_CONFIG.installPage;
      const body = recipientName !== ''
        ? t('invite.email.body', { name: recipientName, message, inviteUrl })
        : t('invite.email.bodyNoName', { message, inviteUrl });
      openExternalUrl(mailtoUrl(address, t('invite.email.subject'), body));
    } catch (failure) {
      console.warn('Failed to open email invite draft', errorText(failure));
      setError(t('invite.email.error.openFailed'));
      setBusy(false);
      return;
    }
    if (vaultPath && missionId) {
      try {
        await invokeCommand('mission_cycle_record_email_invite', { vaultPath, missionId, recipientEmail: address, recipientName });
        requestMissionCycleRefresh(missionId);
      } catch (failure) {
        console.warn('Failed to record email invite trace', errorText(failure));
      }
    }
    captureEvent('email_invite_composed', { context: 'mission' });
    setBusy(false);
    setOpen(false);
    toast(t('invite.email.sent'));
  };

  return (
    <div data-testid="email-invite-action">
      <button type="button" className="mission-button" data-testid="open-email-invite-dialog" onClick={() => setOpen(true)}>
        <Mail size={13} /> {t('a2a.action.sendMissionBrief')}
      </button>
      <Dialog.Root open={open} onOpenChange={(o) => !o && !busy && setOpen(false)}>
        <Dialog.Portal>
          <Dialog.Overlay className="dialog-overlay" />
          <Dialog.Content className="dialog mission-dialog" data-testid="email-invite-dialog">
            <Dialog.Title className="dialog__title">{t('invite.email.title')}</Dialog.Title>
            <Dialog.Description className="dialog__description">{t('invite.email.description')}</Dialog.Description>
            {contacts.length > 0 ? (
              <>
                <label className="dialog__label" htmlFor="email-invite-contact">{t('invite.email.knownContactLabel')}</label>
                <select id="email-invite-contact" className="dialog__input" data-testid="email-invite-contact" value={selected} onChange={(e) => {
                  const contact = contacts.find((c) => c.path === e.target.value);
                  setSelected(e.target.value);
                  if (contact) {
                    setName(contact.title);
                    setEmail(contact.value);
                  }
                }}>
                  <option value="">{t('invite.email.useTypedEmail')}</option>
                  {contacts.map((c) => <option key={c.path} value={c.path}>{`${c.title} · ${c.value}`}</option>)}
                </select>
              </>
            ) : null}
            <label className="dialog__label" htmlFor="email-invite-name">{t('invite.email.nameLabel')}</label>
            <input id="email-invite-name" className="dialog__input" data-testid="email-invite-name" spellCheck={false} autoComplete="off"
              placeholder={t('invite.email.namePlaceholder')} value={name} onChange={(e) => {
                setName(e.target.value);
                setSelected('');
              }} />
            <label className="dialog__label" htmlFor="email-invite-email">{t('invite.email.emailLabel')}</label>
            <input id="email-invite-email" className="dialog__input" data-testid="email-invite-email" spellCheck={false} autoComplete="off"
              placeholder={t('invite.email.emailPlaceholder')} value={email} onChange={(e) => {
                setEmail(e.target.value);
                setSelected('');
              }} />
            <label className="dialog__label" htmlFor="email-invite-message">{t('invite.email.messageLabel')}</label>
            <textarea id="email-invite-message" className="dialog__input mission-dialog__textarea" rows={5} data-testid="email-invite-message" spellCheck={false}
              value={message} onChange={(e) => setMessage(e.target.value)} />
            {error ? <div className="dialog__error" role="alert" data-testid="email-invite-error">{error}</div> : null}
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" disabled={busy} onClick={() => setOpen(false)}>{t('common.cancel')}</button>
              <button type="button" className="dialog__button is-primary" disabled={busy} data-testid="email-invite-open-draft" onClick={() => void openDraft()}>
                {busy ? t('invite.email.opening') : t('invite.email.openDraft')}
              </button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
    </div>
  );
}
