// Notes of the vault at VAULT_PATH: listing, reading, searching and creating Markdown
// files. Every path is resolved inside the vault; nothing outside it is read or written.
import fs from 'node:fs/promises';
import path from 'node:path';

const SKIP_DIRS = new Set(['.git', '.velto', 'node_modules', '.obsidian']);

export function openVault(vaultPath) {
  if (!vaultPath || !path.isAbsolute(vaultPath)) {
    throw new Error('VAULT_PATH must be an absolute folder path');
  }
  const root = path.resolve(vaultPath);

  // The real path of a note inside the vault, or an error for anything outside it.
  async function resolveInside(relPath, { mustExist = true } = {}) {
    if (typeof relPath !== 'string' || relPath.trim() === '') throw new Error('A note path is required');
    const realRoot = await fs.realpath(root);
    const target = path.resolve(realRoot, relPath);
    let real = target;
    if (mustExist) {
      real = await fs.realpath(target);
    } else {
      // A new note: its folder (or the nearest existing ancestor) must be inside.
      let dir = path.dirname(target);
      for (;;) {
        try {
          const realDir = await fs.realpath(dir);
          real = path.join(realDir, path.relative(dir, target));
          break;
        } catch {
          const up = path.dirname(dir);
          if (up === dir) break;
          dir = up;
        }
      }
    }
    const rel = path.relative(realRoot, real);
    if (rel === '' || rel.startsWith('..') || path.isAbsolute(rel)) {
      throw new Error(`${relPath} is outside the vault`);
    }
    return { real, rel };
  }

  async function* walk(dir, relDir = '') {
    let entries;
    try {
      entries = await fs.readdir(dir, { withFileTypes: true });
    } catch {
      return;
    }
    entries.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (const e of entries) {
      const rel = relDir ? `${relDir}/${e.name}` : e.name;
      if (e.isDirectory()) {
        if (!SKIP_DIRS.has(e.name)) yield* walk(path.join(dir, e.name), rel);
      } else if (e.isFile() && e.name.toLowerCase().endsWith('.md')) {
        yield rel;
      }
    }
  }

  function titleOf(rel, text) {
    const fm = /^---\r?\n([\s\S]*?)\r?\n---/.exec(text);
    if (fm) {
      const t = /^title:\s*(.+)$/m.exec(fm[1]);
      if (t) return t[1].trim().replace(/^["']|["']$/g, '');
    }
    const h = /^#\s+(.+)$/m.exec(text);
    if (h) return h[1].trim();
    return path.basename(rel, path.extname(rel));
  }

  return {
    root,
    async listNotes(folder) {
      let start = root;
      let prefix = '';
      if (folder) {
        const r = await resolveInside(folder);
        start = r.real;
        prefix = r.rel.split(path.sep).join('/');
      }
      const notes = [];
      for await (const rel of walk(start, prefix)) {
        const text = await fs.readFile(path.join(root, rel), 'utf8').catch(() => '');
        notes.push({ path: rel, title: titleOf(rel, text) });
      }
      return notes;
    },
    async readNote(relPath) {
      const { real } = await resolveInside(relPath);
      return fs.readFile(real, 'utf8');
    },
    async searchNotes(query, limit = 20) {
      const q = String(query ?? '').toLowerCase();
      if (!q.trim()) throw new Error('A search query is required');
      const hits = [];
      for await (const rel of walk(root)) {
        const text = await fs.readFile(path.join(root, rel), 'utf8').catch(() => '');
        const title = titleOf(rel, text);
        const at = text.toLowerCase().indexOf(q);
        if (at < 0 && !title.toLowerCase().includes(q)) continue;
        const from = Math.max(0, at - 60);
        const snippet = at < 0 ? '' : text.slice(from, at + q.length + 60).replace(/\s+/g, ' ').trim();
        hits.push({ path: rel, title, snippet });
        if (hits.length >= limit) break;
      }
      return hits;
    },
    async createNote(relPath, content) {
      const withExt = relPath.toLowerCase().endsWith('.md') ? relPath : `${relPath}.md`;
      const { real, rel } = await resolveInside(withExt, { mustExist: false });
      await fs.mkdir(path.dirname(real), { recursive: true });
      // "wx": a note that exists is never overwritten.
      await fs.writeFile(real, content ?? '', { flag: 'wx' });
      return rel.split(path.sep).join('/');
    },
  };
}
