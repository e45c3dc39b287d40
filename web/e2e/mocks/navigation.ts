// The backend of the sidebar and note-list flows (navigationTests.mjs): frontmatter writes
// recorded key by key, views and folders kept in page state.

type FieldValue = unknown;
interface FolderNode {
  name: string;
  path: string;
  children: FolderNode[];
}
interface StoredView {
  filename: string;
  definition: { order?: number } & Record<string, unknown>;
}

declare global {
  interface Window {
    __frontmatter: (path: string) => Record<string, FieldValue>;
    __writes: { path: string; key: string; value?: FieldValue; deleted?: true }[];
    __views: StoredView[];
    __folders: FolderNode[];
  }
}

/**
 * Frontmatter writes reach the vault as note texts (the page edits the frontmatter in
 * browser mode): every saved text is compared key by key with the one it replaces, and
 * each changed key is recorded. Views and folders live in page state.
 */
export function installNavigationBackend(): void {
  const h = window.__mockHandlers!;
  const save = h.save_note_content!;
  // The top-level keys of a note's frontmatter: scalars read as JSON where they are, lists
  // from their "  - " items, anything else as its text.
  const scalar = (raw: string): FieldValue => {
    const text = raw.trim();
    try {
      return JSON.parse(text);
    } catch {
      return text;
    }
  };
  const frontmatter = (body: string | undefined) => {
    const match = /^---\r?\n([\s\S]*?)\r?\n---(\r?\n|$)/.exec(body ?? '');
    const fields: Record<string, FieldValue> = {};
    let list: FieldValue[] | null = null;
    for (const line of match ? match[1].split(/\r?\n/) : []) {
      const item = /^\s+-\s(.*)$/.exec(line);
      if (item && list) {
        list.push(scalar(item[1]));
        continue;
      }
      const pair = /^("[^"]*"|[^\s:][^:]*):(.*)$/.exec(line);
      if (!pair) continue;
      const key = pair[1].replace(/^"|"$/g, '');
      if (pair[2].trim() === '') {
        list = [];
        fields[key] = list;
      } else {
        list = null;
        fields[key] = scalar(pair[2]);
      }
    }
    return fields;
  };
  window.__frontmatter = (path) => frontmatter(window.__mockContent![path]);
  window.__writes = [];
  h.save_note_content = (args) => {
    const before = frontmatter(window.__mockContent![args.path]);
    const after = frontmatter(args.content);
    for (const key of new Set([...Object.keys(before), ...Object.keys(after)])) {
      if (!(key in after)) window.__writes.push({ path: args.path, key, deleted: true });
      else if (JSON.stringify(before[key]) !== JSON.stringify(after[key])) window.__writes.push({ path: args.path, key, value: after[key] });
    }
    return save(args);
  };
  window.__views = [];
  h.list_views = () => JSON.parse(JSON.stringify(window.__views));
  h.save_view_cmd = ({ filename, definition }) => {
    window.__views = window.__views.filter((v) => v.filename !== filename).concat([{ filename, definition: definition as StoredView['definition'] }]);
    window.__views.sort((a, b) => (a.definition.order ?? 0) - (b.definition.order ?? 0));
    return null;
  };
  h.delete_view_cmd = ({ filename }) => {
    window.__views = window.__views.filter((v) => v.filename !== filename);
    return null;
  };
  window.__folders = [{ name: 'projects', path: 'projects', children: [{ name: 'archive', path: 'projects/archive', children: [] }] }, { name: 'people', path: 'people', children: [] }];
  h.list_vault_folders = () => JSON.parse(JSON.stringify(window.__folders));
  h.create_vault_folder = ({ folderName, parentPath }) => {
    const node: FolderNode = { name: folderName, path: parentPath ? `${parentPath}/${folderName}` : folderName, children: [] };
    const find = (list: FolderNode[], path: string): FolderNode | undefined => list.flatMap((n) => (n.path === path ? [n] : find(n.children, path) ?? []))[0];
    (parentPath ? find(window.__folders, parentPath)!.children : window.__folders).push(node);
    return node.path;
  };
}
