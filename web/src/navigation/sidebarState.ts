// Which sidebar groups are collapsed: one object in local storage, written whole.

export const SIDEBAR_COLLAPSED_KEY = 'velto:sidebar-collapsed';

export interface GroupCollapse {
  favorites: boolean;
  views: boolean;
  sections: boolean;
  folders: boolean;
  missions: boolean;
}

export type SidebarGroup = keyof GroupCollapse;

const ALL_OPEN: GroupCollapse = Object.freeze({ favorites: false, views: false, sections: false, folders: false, missions: false });

export function readGroupCollapse(): GroupCollapse {
  try {
    const raw = JSON.parse(window.localStorage.getItem(SIDEBAR_COLLAPSED_KEY) ?? 'null') as unknown;
    if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return { ...ALL_OPEN };
    const record = raw as Record<string, unknown>;
    return {
      favorites: record.favorites === true,
      views: record.views === true,
      sections: record.sections === true,
      folders: record.folders === true,
      missions: record.missions === true,
    };
  } catch {
    return { ...ALL_OPEN };
  }
}

export function writeGroupCollapse(state: GroupCollapse): void {
  try {
    window.localStorage.setItem(SIDEBAR_COLLAPSED_KEY, JSON.stringify(state));
  } catch {
    /* storage unavailable: the state lasts while the window lives */
  }
}
