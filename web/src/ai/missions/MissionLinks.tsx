// The main window's outside entry points to missions, mounted over every screen: the
// deep links, the question before an invite is fetched, the find-expert dialog and the
// profile publishing dialog.
import { useEffect, useState, useSyncExternalStore } from 'react';
import { Dialog } from 'radix-ui';
import { currentWindowLabel, subscribe } from '../../shell/backend';
import { Toast, useToast } from '../../shell/toast';
import { useAppSettings } from '../../shell/appSettings';
import { inviteLinks, ONBOARDING_COMPLETED_KEY, type InviteLinkPayload } from './inviteLinks';
import { profilePublish } from './profilePublish';
import { launchRoutesOnce } from './launchLinks';
import { FindExpertDialog } from './FindExpertDialog';
import { PublishProfileDialog } from './PublishProfileDialog';
import './missions.css';

export const OPEN_MISSION_EVENT = 'velto://open-mission';
export const OPEN_FIND_EXPERT_EVENT = 'velto://open-find-expert';
export const OPEN_INVITE_EVENT = 'velto://open-invite';

const text = (value: unknown) => (typeof value === 'string' ? value : null);

/**
 * The three deep-link events; the host (or the browser tests' `__mockEmit`) raises them.
 * The links of a cold start, routed before this window listened, are read once here.
 */
export function useDeepLinks(handlers: { openMission(id: string): void; openFindExpert(query: string): void; openInvite(payload: InviteLinkPayload): void }): void {
  useEffect(() => {
    let live = true;
    if ((currentWindowLabel() ?? 'main') === 'main') {
      void launchRoutesOnce().then((routes) => {
        for (const route of live ? routes.splice(0) : []) {
          if (route.kind === 'mission') handlers.openMission(route.missionId);
          else if (route.kind === 'findExpert') handlers.openFindExpert(route.query ?? '');
          else handlers.openInvite(route.invite);
        }
      });
    }
    const offs = [
      subscribe<unknown>(OPEN_MISSION_EVENT, (payload) => {
        if (typeof payload === 'string' && payload.trim() !== '') handlers.openMission(payload.trim());
      }),
      subscribe<unknown>(OPEN_FIND_EXPERT_EVENT, (payload) => handlers.openFindExpert(text(payload) ?? '')),
      subscribe<unknown>(OPEN_INVITE_EVENT, (payload) => {
        const p = (payload && typeof payload === 'object' ? payload : {}) as Record<string, unknown>;
        handlers.openInvite({ token: text(p.token), missionId: text(p.missionId), key: text(p.key) });
      }),
    ];
    return () => {
      live = false;
      offs.forEach((off) => off());
    };
    // The handlers are module-level operations.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}

export function MissionLinks() {
  const { t } = useAppSettings();
  const { message, show } = useToast();
  inviteLinks.t = t;
  const asking = useSyncExternalStore((l) => inviteLinks.subscribe(l), () => inviteLinks.asking());
  const publish = useSyncExternalStore(profilePublish.subscribe, profilePublish.getState);
  const [findExpert, setFindExpert] = useState<{ open: boolean; query: string }>({ open: false, query: '' });

  useEffect(() => inviteLinks.setFallbackToast(show), [show]);
  // Onboarding finished in another window (or this one, through storage): try a waiting invite.
  useEffect(() => {
    const onStorage = (event: StorageEvent) => {
      if (event.key === ONBOARDING_COMPLETED_KEY) inviteLinks.retryPending();
    };
    window.addEventListener('storage', onStorage);
    return () => window.removeEventListener('storage', onStorage);
  }, []);

  useDeepLinks({
    openMission: (id) => void inviteLinks.openLink({ missionId: id }),
    openFindExpert: (query) => setFindExpert({ open: true, query }),
    openInvite: (payload) => void inviteLinks.openLink(payload),
  });

  const prepared = publish.prepared;
  return (
    <>
      <Dialog.Root open={asking} onOpenChange={(o) => !o && inviteLinks.answer(false)}>
        <Dialog.Portal>
          <Dialog.Overlay className="dialog-overlay mission-links-overlay" />
          <Dialog.Content className="dialog mission-dialog mission-links-dialog" data-testid="invite-confirm-dialog">
            <Dialog.Title className="dialog__title">{t('missions.invite.confirmTitle')}</Dialog.Title>
            <Dialog.Description className="dialog__description">{t('missions.invite.confirmBody')}</Dialog.Description>
            <div className="dialog__buttons">
              <button type="button" className="dialog__button" data-testid="invite-confirm-cancel" onClick={() => inviteLinks.answer(false)}>{t('common.cancel')}</button>
              <button type="button" className="dialog__button is-primary" data-testid="invite-confirm-open" autoFocus onClick={() => inviteLinks.answer(true)}>{t('missions.invite.confirmOpen')}</button>
            </div>
          </Dialog.Content>
        </Dialog.Portal>
      </Dialog.Root>
      <FindExpertDialog open={findExpert.open} initialQuery={findExpert.query} onOpenChange={(open) => setFindExpert((f) => ({ ...f, open }))} t={t} />
      <PublishProfileDialog
        open={publish.open}
        address={prepared?.address ?? ''}
        preview={prepared ? {
          source: prepared.source,
          displayName: prepared.args.displayName,
          role: prepared.args.role,
          progressionHeadline: prepared.args.progressionHeadline,
          competencies: prepared.args.competencies ?? [],
        } : null}
        onPublish={() => profilePublish.publish(t('missions.publish.notReady'))}
        onClose={profilePublish.close}
        t={t}
      />
      <Toast message={message} />
    </>
  );
}
