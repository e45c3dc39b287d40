// System notifications for new missions and client activity. Permission is asked at most
// once per page; the answer is remembered for the page's life.
import { invokeNativeOnly, isNativeHost } from '../../shell/backend';
import type { Translator } from '../../i18n/translate';

export interface NotificationService {
  isPermissionGranted(): Promise<boolean>;
  requestPermission(): Promise<string>;
  notify(title: string, body: string): Promise<void>;
}

function nativeService(): NotificationService | null {
  if (!isNativeHost()) return null;
  return {
    isPermissionGranted: async () => (await invokeNativeOnly('plugin:notification|is_permission_granted')) === true,
    requestPermission: async () => String(await invokeNativeOnly('plugin:notification|request_permission')),
    notify: async (title, body) => {
      await invokeNativeOnly('plugin:notification|notify', { options: { title, body } });
    },
  };
}

export function createMissionNotifier(load: () => NotificationService | null = nativeService) {
  let service: NotificationService | null | undefined;
  let granted: boolean | null = null;
  let asked = false;

  async function permission(): Promise<boolean> {
    if (granted !== null) return granted;
    if (service === undefined) service = load();
    if (!service) return (granted = false);
    try {
      let ok = await service.isPermissionGranted();
      if (!ok && !asked) {
        asked = true;
        ok = (await service.requestPermission()) === 'granted';
      }
      granted = ok;
    } catch {
      granted = false;
    }
    return granted;
  }

  async function send(title: string, body: string): Promise<void> {
    if (!(await permission()) || !service) return;
    try {
      await service.notify(title, body);
    } catch (error) {
      console.debug('[missions] notification failed:', error);
    }
  }

  const plural = (count: number) => (count > 1 ? 's' : '');
  return {
    permission,
    async missionsIngested(count: number, t: Translator) {
      if (count <= 0) return;
      await send(t('mission.notification.title'), t('mission.notification.body', { count, plural: plural(count) }));
    },
    async cycleActivity(count: number, t: Translator) {
      if (count <= 0) return;
      await send(t('mission.cycle.notification.title'), t('mission.cycle.notification.body', { count, plural: plural(count) }));
    },
  };
}

export type MissionNotifier = ReturnType<typeof createMissionNotifier>;
export const missionNotifier = createMissionNotifier();
