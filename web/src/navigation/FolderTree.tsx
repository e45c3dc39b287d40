// The FOLDERS group: the vault's folders under one root named after the vault; selects,
// creates, renames, deletes, reveals and copies folders.
import { memo, useEffect, useMemo, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { FolderIcon, FolderOpenIcon } from '@phosphor-icons/react';
import { Plus } from 'lucide-react';
import type { FolderNode } from '../vault/types';
import type { Translator } from '../i18n/translate';
import { vaultRootName } from './paths';
import { GroupHeader } from './GroupHeader';
import { MenuAt, type MenuItem } from './MenuAt';
import type { SidebarSelection } from './types';

export const FOLDER_TOGGLE_DELAY_MS = 180;

export interface FolderTreeActions {
  onCreateFolder?(name: string, parent: { path: string } | null): Promise<boolean>;
  onRenameFolder?(path: string, newName: string): Promise<unknown> | void;
  onDeleteFolder?(path: string): void;
  onRevealFolder?(path: string): void;
  onCopyFolderPath?(path: string): void;
  onStartRenameFolder?(path: string): void;
  onCancelRenameFolder?(): void;
}

interface FolderTreeProps extends FolderTreeActions {
  folders: readonly FolderNode[];
  vaultPath: string | null;
  /** The chosen folder's path, if a folder is chosen. */
  selectedPath: string | null;
  onSelect(selection: SidebarSelection): void;
  renamingPath: string | null;
  collapsed: boolean;
  onToggleCollapsed(): void;
  loading: boolean;
  t: Translator;
}

function prefixes(path: string): string[] {
  const parts = path.split('/').filter((p) => p !== '');
  return parts.map((_, i) => parts.slice(0, i + 1).join('/'));
}

export const FolderTree = memo(function FolderTree(props: FolderTreeProps) {
  const { folders, vaultPath, selectedPath, renamingPath, t } = props;
  const rootName = vaultPath && vaultPath.trim() !== '' ? vaultRootName(vaultPath) || t('status.vault.default') : null;
  const tree = useMemo<FolderNode[]>(() => (rootName !== null ? [{ name: rootName, path: '', children: folders as FolderNode[] }] : (folders as FolderNode[])), [folders, rootName]);
  const [expanded, setExpanded] = useState<Record<string, boolean>>({ '': true });

  // The selected folder and the one being renamed are always visible.
  useEffect(() => {
    const forced = [...(selectedPath ? prefixes(selectedPath).slice(0, -1) : []), ...(renamingPath ? prefixes(renamingPath).slice(0, -1) : [])];
    if (forced.length === 0) return;
    setExpanded((prev) => (forced.every((p) => prev[p]) ? prev : { ...prev, '': true, ...Object.fromEntries(forced.map((p) => [p, true])) }));
  }, [selectedPath, renamingPath]);

  const [menu, setMenu] = useState<{ path: string; x: number; y: number } | null>(null);
  const [creating, setCreating] = useState(false);
  const [newName, setNewName] = useState('');
  const submitting = useRef(false);
  const toggleTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (toggleTimer.current) clearTimeout(toggleTimer.current);
  }, []);

  const toggle = (path: string) => setExpanded((prev) => ({ ...prev, [path]: !prev[path] }));
  // A click's toggle waits to see whether a double click follows. An action taken meanwhile
  // (a folder made) comes after that click, so the toggle is made first: otherwise it lands
  // later and closes the folder the new one was just opened in.
  const pendingToggle = useRef<string | null>(null);
  const settleToggle = () => {
    if (toggleTimer.current) clearTimeout(toggleTimer.current);
    toggleTimer.current = null;
    const path = pendingToggle.current;
    pendingToggle.current = null;
    if (path !== null) toggle(path);
  };
  const select = (node: FolderNode) => props.onSelect(node.path === '' && rootName !== null ? { kind: 'folder', path: '', rootPath: vaultPath ?? '' } : { kind: 'folder', path: node.path });

  const onClick = (node: FolderNode, event: MouseEvent) => {
    select(node);
    if (node.children.length === 0) return;
    if (event.detail === 0) {
      toggle(node.path);
      return;
    }
    if (event.detail > 1) return;
    if (toggleTimer.current) clearTimeout(toggleTimer.current);
    pendingToggle.current = node.path;
    toggleTimer.current = setTimeout(settleToggle, FOLDER_TOGGLE_DELAY_MS);
  };
  const onDoubleClick = (node: FolderNode) => {
    if (toggleTimer.current) clearTimeout(toggleTimer.current);
    toggleTimer.current = null;
    pendingToggle.current = null;
    if (node.path !== '' || rootName === null) props.onStartRenameFolder?.(node.path);
  };

  const submitNew = async () => {
    if (submitting.current) return;
    const name = newName.trim();
    if (name === '' || !props.onCreateFolder) {
      setCreating(false);
      setNewName('');
      return;
    }
    const parent = selectedPath !== null ? { path: selectedPath } : null;
    submitting.current = true;
    try {
      const ok = await props.onCreateFolder(name, parent);
      if (ok) {
        setCreating(false);
        setNewName('');
        if (parent) setExpanded((prev) => ({ ...prev, [parent.path]: true }));
      }
    } finally {
      submitting.current = false;
    }
  };

  const menuItems = (path: string): MenuItem[] => {
    const items: MenuItem[] = [];
    const isRoot = path === '' && rootName !== null;
    if (props.onRevealFolder) items.push({ label: t('sidebar.action.revealFolderMenu'), run: () => props.onRevealFolder!(path) });
    if (props.onCopyFolderPath) items.push({ label: t('sidebar.action.copyFolderPathMenu'), run: () => props.onCopyFolderPath!(path) });
    if (!isRoot && props.onStartRenameFolder) items.push({ label: t('sidebar.action.renameFolderMenu'), run: () => props.onStartRenameFolder!(path) });
    if (!isRoot && props.onDeleteFolder) items.push({ label: t('sidebar.action.deleteFolderMenu'), run: () => props.onDeleteFolder!(path), destructive: true });
    return items;
  };

  if (!props.loading && folders.length === 0 && !creating && rootName === null) return null;

  const renderNode = (node: FolderNode, depth: number) => {
    const isOpen = !!expanded[node.path];
    const selected = selectedPath === node.path;
    const Icon = isOpen && node.children.length > 0 ? FolderOpenIcon : FolderIcon;
    return (
      <li key={node.path || '/'} className="folder-tree__item">
        {renamingPath === node.path && node.path !== '' ? (
          <RenameInput initial={node.name} label={t('sidebar.folder.name')} depth={depth}
            onSubmit={(name) => props.onRenameFolder?.(node.path, name)} onCancel={() => props.onCancelRenameFolder?.()} />
        ) : (
          <div
            role="treeitem"
            aria-expanded={node.children.length > 0 ? isOpen : undefined}
            aria-selected={selected}
            tabIndex={0}
            className={selected ? 'sidebar-row folder-row is-active' : 'sidebar-row folder-row'}
            style={{ paddingLeft: 12 + depth * 25 }}
            title={node.path === '' ? node.name : node.path}
            data-folder-path={node.path}
            onClick={(event) => onClick(node, event)}
            onDoubleClick={() => onDoubleClick(node)}
            onKeyDown={(event: KeyboardEvent) => {
              if (event.key === 'Enter' || event.key === ' ') {
                event.preventDefault();
                select(node);
                if (node.children.length > 0) toggle(node.path);
              }
            }}
            onContextMenu={(event) => {
              event.preventDefault();
              select(node);
              if (menuItems(node.path).length > 0) setMenu({ path: node.path, x: event.clientX, y: event.clientY });
            }}
          >
            <Icon size={17} weight={selected || isOpen ? 'fill' : 'regular'} />
            <span className="sidebar-row__label">{node.name}</span>
          </div>
        )}
        {isOpen && node.children.length > 0 ? (
          <ul className="folder-tree__children" style={{ '--connector-left': `${20 + depth * 25}px` } as React.CSSProperties}>
            {node.children.map((child) => renderNode(child, depth + 1))}
          </ul>
        ) : null}
      </li>
    );
  };

  return (
    <section className="sidebar-group" data-testid="sidebar-folders">
      <GroupHeader
        label={t('sidebar.group.folders')}
        collapsed={props.collapsed}
        onToggle={props.onToggleCollapsed}
        actions={props.onCreateFolder ? (
          <button type="button" className="sidebar-group__action" title={t('sidebar.action.createFolder')} aria-label={t('sidebar.action.createFolder')} data-testid="create-folder"
            onClick={() => {
              settleToggle();
              setMenu(null);
              setCreating(true);
            }}>
            <Plus size={13} />
          </button>
        ) : null}
      />
      {props.collapsed ? null : props.loading ? (
        <div className="sidebar-placeholders"><div style={{ width: '60%' }} /><div style={{ width: '45%' }} /></div>
      ) : (
        <ul className="folder-tree" role="tree">
          {tree.map((node) => renderNode(node, 0))}
          {creating ? (
            <li>
              <input
                autoFocus
                className="sidebar-input"
                aria-label={t('sidebar.folder.newName')}
                placeholder={t('sidebar.folder.name')}
                value={newName}
                spellCheck={false}
                autoComplete="off"
                data-testid="new-folder-input"
                onChange={(event) => setNewName(event.target.value)}
                onBlur={() => void submitNew()}
                onKeyDown={(event) => {
                  if (event.key === 'Enter') void submitNew();
                  else if (event.key === 'Escape') {
                    setCreating(false);
                    setNewName('');
                  }
                }}
              />
            </li>
          ) : null}
        </ul>
      )}
      {menu ? <MenuAt x={menu.x} y={menu.y} minWidth={180} items={menuItems(menu.path)} onClose={() => setMenu(null)} testId="folder-menu" /> : null}
    </section>
  );
});

export function RenameInput({ initial, label, depth = 0, onSubmit, onCancel }: { initial: string; label: string; depth?: number; onSubmit(name: string): unknown; onCancel(): void }) {
  const [value, setValue] = useState(initial);
  const done = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => input.current?.select(), []);
  const submit = () => {
    if (done.current) return;
    done.current = true;
    void onSubmit(value);
  };
  return (
    <input
      ref={input}
      className="sidebar-input"
      style={{ marginLeft: 12 + depth * 25 }}
      aria-label={label}
      value={value}
      spellCheck={false}
      autoComplete="off"
      data-testid="rename-input"
      onChange={(event) => setValue(event.target.value)}
      onBlur={submit}
      onKeyDown={(event) => {
        if (event.key === 'Enter') submit();
        else if (event.key === 'Escape') {
          done.current = true;
          onCancel();
        }
      }}
    />
  );
}
