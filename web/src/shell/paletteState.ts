// What the command palette reads of the main window's state besides the plain flags: the
// list's column-picker scope, the moves a saved view allows, the agents, the AI guidance.
// Kept out of the window's component so each rule is read (and tested) on its own.
import { AGENT_CATALOG, agentStatus, type AgentStatusMap, type AiAgentId, type VaultGuidanceStatus } from '../ai/agentCatalog';
import type { SavedView } from '../editor/normalize';
import type { SidebarSelection } from '../navigation/types';
import type { CatalogueInputs } from '../navigation/paletteCatalogue';
import type { ListPropertiesScope } from './events';

/** The note list's column picker for the selection, or null where the list offers none. */
export function listPropertiesScopeOf(selection: SidebarSelection, explicitOrganization: boolean): ListPropertiesScope | null {
  if (selection.kind === 'view') return 'view';
  if (selection.kind !== 'filter') return null;
  if (selection.filter === 'all') return 'all';
  if (selection.filter === 'inbox' && explicitOrganization) return 'inbox';
  return null;
}

/** The note's folder relative to the vault ("" at the top level). */
export function noteFolderOf(path: string, vaultPath: string | null): string {
  const root = vaultPath ? vaultPath.replace(/\/+$/, '') : '';
  const relative = root && path.startsWith(`${root}/`) ? path.slice(root.length + 1) : path;
  const slash = relative.lastIndexOf('/');
  return slash < 0 ? '' : relative.slice(0, slash);
}

/** Which way the selected view can move in the sidebar's order. */
export function viewMoves(views: readonly SavedView[], selected: string | null): { up: boolean; down: boolean } {
  const at = selected === null ? -1 : views.findIndex((v) => v.filename === selected);
  return { up: at > 0, down: at >= 0 && at < views.length - 1 };
}

/**
 * The agents as the palette lists them. The switch entries need the installed agents,
 * so they are offered once every status is known; until then the cycle entry stands in.
 */
export function paletteAgents(statuses: AgentStatusMap, defaultId: AiAgentId, defaultKnown: boolean): NonNullable<CatalogueInputs['agents']> {
  const all = AGENT_CATALOG.map(({ id, label, shortLabel }) => ({ id, label, shortLabel }));
  const known = defaultKnown && AGENT_CATALOG.every((a) => agentStatus(statuses, a.id).status !== 'checking');
  const installed = all.filter((a) => agentStatus(statuses, a.id as AiAgentId).status === 'installed');
  const label = all.find((a) => a.id === defaultId)?.label ?? null;
  return { known, defaultId: known ? defaultId : null, defaultLabel: label, installed, all };
}

/** The guidance entry: every file's state known, restorable, and one file missing or broken. */
export function guidanceRestorable(status: VaultGuidanceStatus): boolean {
  const states = [status.agentsState, status.claudeState, status.geminiState];
  return status.canRestore && !states.includes('checking') && states.some((s) => s === 'missing' || s === 'broken');
}
