// The main window's footer: vault switcher, build number, identity, notices, git items, MCP
// and AI on the left; zoom, theme and settings on the right. Below 1,001 px it keeps icons only.
import { memo, useLayoutEffect, useEffect, useRef, useState, type ReactNode } from 'react';
import {
  AlertTriangle, ArrowDownToLine, Bot, Check, ChevronUp, Cpu, FolderGit2, GitBranch, GitCommitHorizontal,
  History, KeyRound, Loader2, Moon, PackageCheck, RefreshCw, Settings as Gear, Sun, Vault, X,
} from 'lucide-react';
import type { Translator } from '../i18n/translate';
import { copyTextWithFallback } from '../ai/clipboard';
import { invokeCommand } from '../shell/backend';
import { formatShortcut } from '../shell/commands/registry';
import { isCompactWidth, profileUrl, shortAddress, syncLabel, syncStatusWord, syncTooltip, type SyncStatus } from './statusText';
import './statusBar.css';

const REFRESH_MS = 30_000;
const COPIED_MS = 1_500;

export interface KnownVault {
  label: string;
  path: string;
  available?: boolean;
}

export interface VaultMenuProps {
  vaults: readonly KnownVault[];
  currentPath: string | null;
  onSwitch(path: string): void;
  onRemove?(path: string): void;
  onCreateEmpty?(): void;
  onOpenLocal?(): void;
  onClone?(): void;
  onCloneGettingStarted?(): void;
}

export interface RemoteStatus {
  hasRemote: boolean;
  ahead: number;
  behind: number;
  branch: string | null;
}

/** What the git sync engine tells the bar; absent until the vault's git state is known. */
export interface GitItems {
  isGitVault: boolean;
  syncStatus: SyncStatus;
  lastSyncMs: number | null;
  conflictCount: number;
  remote: RemoteStatus | null;
  onAddRemote?(): void;
  onCommit(): void;
  onPullAndPush(): void;
  onTriggerSync(): void;
  onOpenConflicts(): void;
  onInitGit(): void;
}

export interface AiItem {
  icon: ReactNode;
  shortLabel: string;
  tooltip: string;
  warning: boolean;
  switcher: boolean;
  /** The single button (AI features on) or the menu's content (off). */
  onOpenWorkspace?: () => void;
  menu?: ReactNode;
}

export interface StatusBarProps {
  t: Translator;
  vaultMenu: VaultMenuProps;
  buildNumber: string;
  onCheckForUpdates(): void;
  vaultPath: string | null;
  profileHost: string;
  offline: boolean;
  reloading: boolean;
  gitEnabled: boolean;
  modifiedCount: number;
  onViewChanges(): void;
  onOpenHistory(): void;
  git: GitItems | null;
  mcpStatus: 'checking' | 'installed' | 'not_installed' | 'unknown';
  onOpenMcpSetup(): void;
  ai: AiItem | null;
  zoom: number;
  onResetZoom(): void;
  themeMode: 'light' | 'dark';
  settingsLoaded: boolean;
  onToggleTheme(): void;
  onOpenSettings(): void;
}

export function useCompactWidth(): boolean {
  const [compact, setCompact] = useState(() => isCompactWidth(window.innerWidth));
  useEffect(() => {
    const onResize = () => setCompact(isCompactWidth(window.innerWidth));
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return compact;
}

/** The identity address of the open vault (none without a vault or when the read fails). */
export function useVeltoAddress(vaultPath: string | null): string | null {
  const [address, setAddress] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    setAddress(null);
    if (!vaultPath) return undefined;
    invokeCommand('read_velto_address', { vaultPath }).then(
      (value) => {
        if (alive) setAddress(typeof value === 'string' && value !== '' ? value : null);
      },
      () => undefined,
    );
    return () => {
      alive = false;
    };
  }, [vaultPath]);
  return address;
}

/** A popup above its trigger that a press outside closes. */
function usePopup(): { open: boolean; toggle(): void; close(): void; ref: React.RefObject<HTMLDivElement | null> } {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    if (!open) return undefined;
    const onDown = (event: MouseEvent) => {
      if (ref.current && !ref.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open]);
  return { open, toggle: () => setOpen((v) => !v), close: () => setOpen(false), ref };
}

function Item({ testId, title, onClick, children, className = '', disabled }: { testId: string; title: string; onClick?: () => void; children: ReactNode; className?: string; disabled?: boolean }) {
  return (
    <button type="button" className={`status-item ${className}`} data-testid={testId} title={title} aria-label={title} onClick={onClick} disabled={disabled || !onClick}>
      {children}
    </button>
  );
}

function VaultMenu({ t, compact, menu }: { t: Translator; compact: boolean; menu: VaultMenuProps }) {
  const popup = usePopup();
  const current = menu.vaults.find((v) => v.path === menu.currentPath);
  const label = current?.label ?? t('status.vault.default');
  const actions: Array<[string, string, (() => void) | undefined, boolean]> = [
    ['status-vault-create-empty', t('status.vault.createEmpty'), menu.onCreateEmpty, true],
    ['status-vault-open-local', t('status.vault.openLocal'), menu.onOpenLocal, false],
    ['status-vault-clone', t('status.vault.cloneGit'), menu.onClone, false],
    ['status-vault-clone-getting-started', t('status.vault.cloneGettingStarted'), menu.onCloneGettingStarted, true],
  ];
  return (
    <div className="status-popup-anchor" ref={popup.ref}>
      <Item testId="status-vault-menu" title={t('status.vault.switch')} onClick={popup.toggle}>
        <Vault size={13} aria-hidden />
        {compact ? null : <span className="status-item__vault-label">{label}</span>}
      </Item>
      {popup.open ? (
        <div className="status-popup status-popup--vaults" role="menu" data-testid="status-vault-popup">
          {menu.vaults.map((vault) => {
            const missing = vault.available === false;
            return (
              <div key={vault.path} className="status-vault-row" data-missing={missing || undefined}>
                <button
                  type="button"
                  role="menuitem"
                  className="status-vault-row__choose"
                  title={missing ? t('status.vault.notFound', { path: vault.path }) : vault.path}
                  disabled={missing}
                  data-testid="status-vault-row"
                  onClick={() => {
                    popup.close();
                    menu.onSwitch(vault.path);
                  }}
                >
                  <span className="status-vault-row__mark">
                    {vault.path === menu.currentPath ? <Check size={12} aria-hidden /> : missing ? <AlertTriangle size={12} aria-hidden /> : null}
                  </span>
                  <span>{vault.label}</span>
                </button>
                {menu.vaults.length > 1 && menu.onRemove ? (
                  <button
                    type="button"
                    className="status-vault-row__remove"
                    title={t('status.vault.remove', { label: vault.label })}
                    aria-label={t('status.vault.remove', { label: vault.label })}
                    data-testid="status-vault-remove"
                    onClick={() => {
                      popup.close();
                      menu.onRemove?.(vault.path);
                    }}
                  >
                    <X size={12} aria-hidden />
                  </button>
                ) : null}
              </div>
            );
          })}
          <div className="status-popup__divider" />
          {actions.filter(([, , run]) => run).map(([testId, text, run, accent]) => (
            <button
              key={testId}
              type="button"
              role="menuitem"
              className={`status-popup__action${accent ? ' status-popup__action--accent' : ''}`}
              data-testid={testId}
              onClick={() => {
                popup.close();
                run?.();
              }}
            >
              {text}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

function IdentityItem({ t, compact, address, host }: { t: Translator; compact: boolean; address: string; host: string }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return undefined;
    const timer = window.setTimeout(() => setCopied(false), COPIED_MS);
    return () => window.clearTimeout(timer);
  }, [copied]);
  return (
    <Item
      testId="status-identity"
      title={copied ? t('status.identity.copied') : t('status.identity.copyUrl')}
      onClick={() => copyTextWithFallback(profileUrl(host, address)).then(() => setCopied(true), () => undefined)}
    >
      {copied ? <Check size={13} aria-hidden /> : <KeyRound size={13} aria-hidden />}
      {compact ? null : <span>{shortAddress(address)}</span>}
    </Item>
  );
}

function SyncItem({ t, compact, git, now }: { t: Translator; compact: boolean; git: GitItems; now: number }) {
  const popup = usePopup();
  const { syncStatus: status, remote } = git;
  const icon = status === 'syncing' ? <Loader2 size={13} className="status-spin" aria-hidden />
    : status === 'conflict' ? <AlertTriangle size={13} aria-hidden />
      : status === 'pull_required' ? <ArrowDownToLine size={13} aria-hidden />
        : <RefreshCw size={13} aria-hidden />;
  const tone = status === 'conflict' || status === 'pull_required' ? 'orange' : status === 'error' ? 'muted' : 'green';
  const onClick = status === 'conflict' ? git.onOpenConflicts : status === 'pull_required' ? git.onPullAndPush : popup.toggle;
  return (
    <div className="status-popup-anchor" ref={popup.ref}>
      <Item testId="status-sync" title={syncTooltip(status, t)} onClick={onClick} className={`status-item--${tone}`}>
        {icon}
        {compact ? null : <span>{syncLabel(status, git.lastSyncMs, now, t)}</span>}
      </Item>
      {popup.open ? (
        <div className="status-popup status-popup--git" data-testid="git-status-popup">
          <div className="status-popup__line"><GitBranch size={12} aria-hidden /> {remote?.branch ?? '—'}</div>
          {!remote || !remote.hasRemote ? (
            <div className="status-popup__line">{t('status.remote.noneConfigured')}</div>
          ) : remote.ahead === 0 && remote.behind === 0 ? (
            <div className="status-popup__line">{t('status.remote.inSync')}</div>
          ) : (
            <div className="status-popup__line">
              {remote.ahead > 0 ? <span title={t('status.remote.aheadTitle', { count: remote.ahead, plural: remote.ahead > 1 ? 's' : '' })} data-testid="git-ahead">↑ {t('status.remote.ahead', { count: remote.ahead })}</span> : null}
              {remote.behind > 0 ? <span className="status-text--orange" title={t('status.remote.behindTitle', { count: remote.behind, plural: remote.behind > 1 ? 's' : '' })} data-testid="git-behind">↓ {t('status.remote.behind', { count: remote.behind })}</span> : null}
            </div>
          )}
          <div className="status-popup__line">{t('status.sync.status', { status: syncStatusWord(status, t) })}</div>
          {remote?.hasRemote ? (
            <button
              type="button"
              className="status-popup__pull"
              onClick={() => {
                popup.close();
                git.onTriggerSync();
              }}
            >
              {t('status.sync.pull')}
            </button>
          ) : null}
        </div>
      ) : null}
    </div>
  );
}

function AiMenu({ compact, ai }: { compact: boolean; ai: AiItem }) {
  const popup = usePopup();
  const content = (
    <>
      {ai.icon}
      {compact ? null : <span>{ai.shortLabel}</span>}
      {ai.warning ? <AlertTriangle size={11} aria-hidden /> : ai.switcher ? <ChevronUp size={11} aria-hidden /> : null}
    </>
  );
  const tone = ai.warning ? 'status-item--orange' : '';
  if (ai.onOpenWorkspace) {
    return <Item testId="status-ai" title={ai.tooltip} className={tone} onClick={ai.onOpenWorkspace}>{content}</Item>;
  }
  return (
    <div className="status-popup-anchor" ref={popup.ref}>
      <Item testId="status-ai" title={ai.tooltip} className={tone} onClick={popup.toggle}>{content}</Item>
      {popup.open ? (
        <div className="status-popup status-popup--ai" data-testid="status-ai-menu" onClick={popup.close}>{ai.menu}</div>
      ) : null}
    </div>
  );
}

function StatusBarView(props: StatusBarProps) {
  const { t, git } = props;
  const compact = useCompactWidth();
  const address = useVeltoAddress(props.vaultPath);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), REFRESH_MS);
    return () => window.clearInterval(timer);
  }, []);

  const left: ReactNode[] = [];
  left.push(<VaultMenu key="vault" t={t} compact={compact} menu={props.vaultMenu} />);
  left.push(
    <Item key="build" testId="status-build" title={t('status.update.check')} onClick={props.onCheckForUpdates}>
      <PackageCheck size={13} aria-hidden />
      {compact ? null : <span data-testid="build-number">{props.buildNumber || t('status.build.unknown')}</span>}
    </Item>,
  );
  if (address) left.push(<IdentityItem key="identity" t={t} compact={compact} address={address} host={props.profileHost} />);
  if (props.offline) {
    left.push(
      <span key="offline" className="status-pill status-pill--offline" data-testid="status-offline" title={t('status.offline.title')}>
        ● {compact ? null : t('status.offline.label')}
      </span>,
    );
  }
  if (props.reloading) {
    left.push(
      <span key="reloading" className="status-item status-item--static" data-testid="status-reloading" title={t('status.vault.reloadingTooltip')}>
        <Loader2 size={13} className="status-spin" aria-hidden />
        {compact ? null : <span>{t('status.vault.reloading')}</span>}
      </span>,
    );
  }
  if (props.gitEnabled && (git === null || git.isGitVault)) {
    if (git?.remote && !git.remote.hasRemote) {
      left.push(git.onAddRemote ? (
        <Item key="remote" testId="status-no-remote" title={t('status.remote.add')} onClick={git.onAddRemote}>
          <FolderGit2 size={13} aria-hidden />
          {compact ? null : <span>{t('status.remote.none')}</span>}
        </Item>
      ) : (
        <span key="remote" className="status-pill" data-testid="status-no-remote" title={t('status.remote.noneDescription')}>{t('status.remote.none')}</span>
      ));
    }
    if (props.modifiedCount > 0) {
      left.push(
        <Item key="changes" testId="status-changes" title={t('status.changes.view')} onClick={props.onViewChanges} className="status-item--orange">
          <span className="status-badge" data-testid="status-changes-count">{props.modifiedCount}</span>
          {compact ? null : <span>{t('status.changes.label')}</span>}
        </Item>,
      );
    }
    if (git) {
      left.push(
        <Item key="commit" testId="status-commit" title={git.remote && !git.remote.hasRemote ? t('status.commit.local') : t('status.commit.push')} onClick={git.onCommit}>
          <GitCommitHorizontal size={13} aria-hidden />
          {compact ? null : <span>{t('status.commit.label')}</span>}
        </Item>,
      );
      left.push(<SyncItem key="sync" t={t} compact={compact} git={git} now={now} />);
      if (git.conflictCount > 0) {
        left.push(
          <Item key="conflicts" testId="status-conflicts" title={t('status.sync.resolveConflicts')} onClick={git.onOpenConflicts} className="status-item--red">
            <AlertTriangle size={13} aria-hidden />
            {compact ? null : <span>{t('status.conflict.count', { count: git.conflictCount, plural: git.conflictCount > 1 ? 's' : '' })}</span>}
          </Item>,
        );
      }
    }
    left.push(
      <Item key="history" testId="status-history" title={t('status.history.open')} onClick={props.onOpenHistory}>
        <History size={13} aria-hidden />
        {compact ? null : <span>{t('status.history.label')}</span>}
      </Item>,
    );
  } else if (props.gitEnabled && git && !git.isGitVault) {
    left.push(
      <Item key="git-disabled" testId="status-git-disabled" title={t('status.git.disabledTooltip')} onClick={git.onInitGit} className="status-item--orange">
        <FolderGit2 size={13} aria-hidden />
        {compact ? null : <span>{t('status.git.disabled')}</span>}
        <AlertTriangle size={10} aria-hidden />
      </Item>,
    );
  }
  if (props.mcpStatus !== 'installed' && props.mcpStatus !== 'checking') {
    const notInstalled = props.mcpStatus === 'not_installed';
    left.push(
      <Item
        key="mcp"
        testId="status-mcp"
        className="status-item--orange"
        title={notInstalled ? t('status.mcp.notConnected') : t('status.mcp.unknown')}
        onClick={notInstalled ? props.onOpenMcpSetup : undefined}
      >
        <span>MCP</span>
        <AlertTriangle size={10} aria-hidden />
      </Item>,
    );
  }
  if (props.ai) left.push(<AiMenu key="ai" compact={compact} ai={props.ai} />);

  const withSeparators = left.flatMap((item, index) => (index === 0 || compact ? [item] : [<span key={`sep-${index}`} className="status-sep" aria-hidden>|</span>, item]));

  return (
    <footer className="status-bar" data-testid="status-bar" data-compact={compact || undefined}>
      <div className="status-bar__group">{withSeparators}</div>
      <div className="status-bar__group">
        {props.zoom !== 100 ? (
          <Item testId="status-zoom" title={`${t('status.zoom.reset')} (${formatShortcut('view-zoom-reset')})`} onClick={props.onResetZoom}>
            <span>{props.zoom}%</span>
          </Item>
        ) : null}
        <Item
          testId="theme-toggle"
          title={props.themeMode === 'dark' ? t('status.theme.light') : t('status.theme.dark')}
          onClick={props.onToggleTheme}
          disabled={!props.settingsLoaded}
        >
          {props.themeMode === 'dark' ? <Sun size={13} aria-hidden /> : <Moon size={13} aria-hidden />}
        </Item>
        <Item testId="status-settings" title={`${t('status.settings.open')} (${formatShortcut('app-settings')})`} onClick={props.onOpenSettings}>
          <Gear size={13} aria-hidden />
        </Item>
      </div>
    </footer>
  );
}

export { Bot as GenericAgentIcon, Cpu as ModelIcon };

type Props = Record<string, unknown>;
const isPlainObject = (value: unknown): value is Props =>
  typeof value === 'object' && value !== null && Object.getPrototypeOf(value) === Object.prototype && !('$$typeof' in value);

/** Equal values, plain objects (the vault menu, the git and AI items, the remote) compared member by member. */
function sameValue(a: unknown, b: unknown, depth: number): boolean {
  if (Object.is(a, b)) return true;
  if (depth === 0 || !isPlainObject(a) || !isPlainObject(b)) return false;
  const keys = Object.keys(a);
  if (keys.length !== Object.keys(b).length) return false;
  return keys.every((key) => Object.hasOwn(b, key) && sameValue(a[key], b[key], depth - 1));
}

const sameStatusBarProps = (a: StatusBarProps, b: StatusBarProps) => sameValue(a, b, 3);
const MemoStatusBar = memo(StatusBarView, sameStatusBarProps);

/**
 * The status bar, drawn again only when what it shows changes: the App root hands new
 * callbacks and item objects at each of its renders (a vault reload makes several), so
 * every callback (`on…`) is replaced by a stable caller of the latest one, and the items
 * are compared member by member; the translator and the drawn nodes by identity.
 */
export function StatusBar(props: StatusBarProps) {
  const latest = useRef<StatusBarProps>(props);
  useLayoutEffect(() => {
    latest.current = props;
  });
  const [callers] = useState(() => new Map<string, (...args: unknown[]) => unknown>());
  const caller = (path: string[]) => {
    const key = path.join('.');
    let fn = callers.get(key);
    if (!fn) {
      fn = (...args: unknown[]) => {
        let target: unknown = latest.current;
        for (const part of path) target = (target as Props | null | undefined)?.[part];
        return typeof target === 'function' ? (target as (...a: unknown[]) => unknown)(...args) : undefined;
      };
      callers.set(key, fn);
    }
    return fn;
  };
  const stable = (value: Props, path: string[]): Props => {
    const out: Props = {};
    for (const [key, member] of Object.entries(value)) {
      out[key] = typeof member === 'function' && key.startsWith('on') ? caller([...path, key])
        : isPlainObject(member) && path.length < 1 ? stable(member, [...path, key]) : member;
    }
    return out;
  };
  return <MemoStatusBar {...(stable(props as unknown as Props, []) as unknown as StatusBarProps)} />;
}
