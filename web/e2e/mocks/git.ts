// The backend of the git flows (gitTests.mjs): every call recorded, and the git answers of
// each scenario put in place as overrides.
import type { MockHandlers } from '../../src/shell/browserBackend';

declare global {
  interface Window {
    /** Every command the page called, in order, with its arguments. */
    __gitCalls: [string, unknown][];
    /** Answers that replace the in-memory backend's for the scenario under way. */
    __gitOverrides: MockHandlers;
  }
}

type AnyHandler = (args: unknown) => unknown;

/** Records every backend call of the page in `window.__gitCalls`; answers from `__gitOverrides` first. */
export function recordGitCalls(): void {
  const wait = setInterval(() => {
    const h = window.__mockHandlers as Record<string, AnyHandler> | undefined;
    if (!h || !window.__mockContent) return;
    clearInterval(wait);
    window.__gitCalls = [];
    for (const name of Object.keys(h)) {
      const run = h[name];
      h[name] = (args) => {
        window.__gitCalls.push([name, args]);
        return ((window.__gitOverrides as Record<string, AnyHandler> | undefined)?.[name] ?? run)(args);
      };
    }
    // An override of a command the in-memory backend lacks is recorded the same way.
    window.__gitOverrides = new Proxy({} as Record<string, AnyHandler>, {
      set(target, name: string, fn: AnyHandler) {
        target[name] = fn;
        if (!(name in h)) {
          h[name] = (args) => {
            window.__gitCalls.push([name, args]);
            return target[name](args);
          };
        }
        return true;
      },
    }) as MockHandlers;
  }, 0);
}

/** A pull that stops on two conflicts, resolved one by one, then committed. */
export function answerPullConflict(): void {
  let unresolved = ['notes/plan.md', 'people/alice-martin.md'];
  Object.assign(window.__gitOverrides, {
    git_pull: () => ({ status: 'conflict', message: 'Merge conflict in 2 file(s)', updatedFiles: [], conflictFiles: ['notes/plan.md', 'people/alice-martin.md'] }),
    get_conflict_files: () => unresolved,
    git_resolve_conflict: ({ file }) => {
      unresolved = unresolved.filter((f) => f !== file);
      return null;
    },
    git_commit_conflict_resolution: () => 'Resolve merge conflicts',
  } satisfies MockHandlers);
}

export function answerPullUpToDate(): void {
  window.__gitOverrides.git_pull = () => ({ status: 'up_to_date', message: '', updatedFiles: [], conflictFiles: [] });
}

/** A vault with no remote and one changed note. */
export function answerNoRemote(): void {
  window.__gitOverrides.git_remote_status = () => ({ branch: 'main', ahead: 0, behind: 0, hasRemote: false });
  window.__gitOverrides.get_modified_files = () => [{ path: '/demo/a.md', relativePath: 'a.md', status: 'modified', addedLines: 1, deletedLines: 0, binary: false }];
}

/** 45 commits of the note at PATH, paged as asked. */
export function answerPulse(path: string): void {
  const rel = path.replace(/^\/Users\/mock\/demo-vault-v2\//, '');
  const now = Math.floor(Date.now() / 1000);
  const all = Array.from({ length: 45 }, (_, i) => ({
    hash: `${String(i).padStart(2, '0')}aaaaaaaaaaaa`, shortHash: `${String(i).padStart(2, '0')}aaaaa`, message: `Change ${i}`, date: now - i * 3_600,
    files: [{ path: rel, status: 'modified', title: `Title ${i}` }], added: 0, modified: 1, deleted: 0,
    ...(i % 2 === 0 ? { githubUrl: `https://github.com/me/vault/commit/${i}` } : {}),
  }));
  window.__gitOverrides.get_vault_pulse = ({ limit, skip }) => all.slice(skip ?? 0, (skip ?? 0) + (limit ?? all.length));
}

/** Discarding the deletion of the note at PATH brings its text back and leaves no change. */
export function answerRestoreDeleted(path: string): void {
  window.__gitOverrides.git_discard_file = () => {
    window.__mockContent![path] = '# Old Draft\n\nText that is gone.\n';
    window.__gitOverrides.get_modified_files = () => [];
    return null;
  };
}

/** A vault that is not a git repository. */
export function answerNotARepository(): void {
  const wait = setInterval(() => {
    if (!window.__mockHandlers) return;
    clearInterval(wait);
    window.__mockHandlers.is_git_repo = () => false;
  }, 0);
}
