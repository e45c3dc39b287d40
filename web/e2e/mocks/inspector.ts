// The backend of the inspector flows (inspTests.mjs): extra notes over the fixture vault.
import type { RawVaultEntry } from '../../src/shell/commandResults';

interface ExtraNote {
  title: string;
  text: string;
  outgoingLinks?: string[];
}

declare global {
  interface Window {
    __commitDiffCalls: unknown[];
  }
}

/** Extra notes for the scenarios: two of one title, a PDF, plain and broken frontmatter, collisions. */
export function installInspectorExtras(vault: string): void {
  const notes: Record<string, ExtraNote> = {
    [`${vault}/meetings/one.md`]: { title: 'Meeting', text: '---\ntype: Note\n---\n# Meeting\n\nFirst one.\n' },
    [`${vault}/meetings/two.md`]: { title: 'Meeting', text: '---\ntype: Note\n---\n# Meeting\n\nSecond one.\n' },
    [`${vault}/linker.md`]: { title: 'Linker', text: '---\ntype: Note\n---\n# Linker\n\nSee [[meetings/one]] and [[meetings/two]].\n', outgoingLinks: ['meetings/one', 'meetings/two'] },
    [`${vault}/plain.md`]: { title: 'Plain', text: '# Plain\n\nNo frontmatter here.\n' },
    [`${vault}/broken.md`]: { title: 'Broken', text: '---\n- just a list\n---\n# Broken\n' },
    [`${vault}/colliding.md`]: { title: 'Colliding', text: '---\ntype: Note\nstatus: Active\nStatus: Done\n---\n# Colliding\n' },
    [`${vault}/mixed.md`]: { title: 'Mixed', text: '---\ntype: Note\nrelated_to:\n  - "[[alice-martin]]"\n  - plain\ncount: 3\nflag: true\nsite: https://example.com\nsteps:\n  - one\n  - two\nTags:\n  - a\n  - b\nwhen: 2026-03-01\naccent: "#ff0000"\n_icon: star\n---\n# Mixed\n' },
    [`${vault}/recipe.md`]: { title: 'Soup', text: '---\ntype: Recipe\n---\n# Soup\n' },
    [`${vault}/orphan-type.md`]: { title: 'Orphan', text: '---\ntype: Gadget\n---\n# Orphan\n' },
    [`${vault}/gizmo.md`]: { title: 'Gizmo', text: '---\ntype: Gizmo\n---\n# Gizmo\n' },
  };
  const h = window.__mockHandlers!;
  const content = window.__mockContent!;
  const list = h.list_vault!;
  h.list_vault = async (args) => {
    const base = await list(args);
    const extra: RawVaultEntry[] = Object.entries(notes).map(([path, n]) => ({
      path, filename: path.slice(path.lastIndexOf('/') + 1), title: n.title, isA: /type: (\w+)/.exec(n.text)?.[1] ?? null,
      modifiedAt: 1_760_000_000, createdAt: null, fileSize: n.text.length, outgoingLinks: n.outgoingLinks ?? [],
      relationships: path.endsWith('mixed.md') ? { related_to: ['[[alice-martin]]'] } : {} as Record<string, string[]>, fileKind: 'markdown',
    }));
    extra.push({ path: `${vault}/files/report.pdf`, filename: 'report.pdf', title: 'report.pdf', fileKind: 'binary', fileSize: 2048, modifiedAt: 1_760_000_000 });
    return [...base.filter((e) => !notes[e.path]), ...extra];
  };
  // The backend republishes its own texts over __mockContent on every save, so an extra
  // note not yet saved is read from here.
  const get = h.get_note_content!;
  h.get_note_content = (args) => (window.__mockContent![args.path] ?? notes[args.path]?.text ?? get(args));
  const save = h.save_note_content!;
  h.save_note_content = (args) => {
    window.__mockContent![args.path] = args.content;
    return save(args);
  };
  for (const [path, n] of Object.entries(notes)) content[path] = n.text;
}

/** Diffs at a commit are recorded in window.__commitDiffCalls. */
export function recordCommitDiffs(): void {
  const h = window.__mockHandlers!;
  const load = h.get_file_diff_at_commit!;
  window.__commitDiffCalls = [];
  h.get_file_diff_at_commit = (args) => {
    window.__commitDiffCalls.push(args);
    return load(args);
  };
}
