// The vaults the real-app benchmarks open, written to disk once and kept (a stamp file says
// what was written, so a later run with the same shape reuses them).
//
// A listed note: about 1 KiB. Frontmatter with a type (one of five), a status, two tags and a
// creation date; a first-level heading as its title; three to six paragraphs of words, two
// of them carrying a wikilink each to another note of the vault. Notes sit in folders of 500
// (`area-N/`), and the four type notes at the root, so the sidebar has its type sections and
// folder tree as a grown vault has. Every vault is a git repository with one commit.
//
// The editor vault: `big-N.md`, notes of 5,000 blocks (1 MiB: headings, paragraphs with
// marks and links, list items), `mid.md` of 200 such blocks, and `small-N.md`, one heading
// and three short paragraphs each.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

const TYPES = ['Project', 'Person', 'Event', 'Topic', 'Note'];
const WORDS = ['plan', 'review', 'notes', 'draft', 'meeting', 'summary', 'ideas', 'budget', 'roadmap', 'follow-up',
  'design', 'launch', 'travel', 'reading', 'garden', 'research', 'letter', 'invoice', 'weekly', 'quarter'];
const FOLDER_SIZE = 500;

const words = (seed, n) => Array.from({ length: n }, (_, k) => WORDS[(seed * 31 + k * 7) % WORDS.length]).join(' ');

/** The text of listed note I of a vault of COUNT notes. */
export function listedNote(i, count) {
  const type = TYPES[i % TYPES.length];
  const title = `${words(i, 2)} ${i}`;
  const link = (k) => `[[note-${(i * 7919 + k * 104729) % count}]]`;
  const paragraphs = Array.from({ length: 3 + (i % 4) }, (_, k) =>
    `${words(i + k, 24)} ${k < 2 ? `see ${link(k)}` : 'done'}.`);
  return `---\ntype: ${type}\nstatus: ${i % 7 === 0 ? 'Active' : 'Done'}\ntags: [${WORDS[i % 20]}, ${WORDS[(i * 3) % 20]}]\n`
    + `created: 2025-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}\n---\n\n`
    + `# ${title}\n\n${paragraphs.join('\n\n')}\n`;
}

/** A note of BLOCKS blocks, about 210 bytes each; its last paragraph ends in LAST. */
export function blockNote(blocks, title, last = 'the end') {
  const parts = [`---\ntype: Note\n---\n# ${title}`];
  for (let i = 1; i < blocks; i += 1) {
    if (i % 25 === 0) parts.push(`## Section ${i / 25}`);
    else if (i % 5 === 0) parts.push(`- item ${i} with **bold** and [[note-${i % 40}]]`);
    else parts.push(`Paragraph ${i}: ${'lorem ipsum dolor sit amet, consectetur adipiscing elit '.repeat(4)}*end* \`${i}\`.`);
  }
  parts.push(`Last paragraph ${last}.`);
  return `${parts.join('\n\n')}\n`;
}

export const smallNote = (i) => `---\ntype: Note\n---\n# Small note ${i}\n\nSmall body ${i} first.\n\n${words(i, 20)}.\n\nSmall body ${i} last.\n`;

/** Writes FILES ({relative path: text}) into DIR unless DIR's stamp says SHAPE was written there. */
function ensure(dir, shape, files, { fresh = false } = {}) {
  const stamp = path.join(dir, '.git', 'bench-shape');
  if (!fresh && fs.existsSync(stamp) && fs.readFileSync(stamp, 'utf8') === shape) return { dir, made: false };
  fs.rmSync(dir, { recursive: true, force: true });
  for (const [rel, text] of files()) {
    fs.mkdirSync(path.dirname(path.join(dir, rel)), { recursive: true });
    fs.writeFileSync(path.join(dir, rel), text);
  }
  // A git repository with its files committed, as a vault in use is (the app asks to make
  // one of any other).
  const git = (...args) => {
    const r = spawnSync('git', ['-C', dir, '-c', 'user.name=Bench', '-c', 'user.email=bench@example.com', ...args], { encoding: 'utf8' });
    if (r.status !== 0) throw new Error(`git ${args[0]} in ${dir}: ${r.stderr}`);
  };
  git('init', '-q');
  git('add', '-A');
  git('commit', '-qm', 'bench vault');
  fs.writeFileSync(stamp, shape);
  return { dir, made: true };
}

/** A listed vault of COUNT notes under ROOT. */
export function listedVault(root, count) {
  return ensure(path.join(root, `notes-${count}`), `listed v2 ${count}`, function* files() {
    for (const type of TYPES.slice(0, 4)) yield [`${type.toLowerCase()}.md`, `---\ntype: Type\n---\n\n# ${type}\n`];
    for (let i = 0; i < count; i += 1) yield [`area-${Math.floor(i / FOLDER_SIZE)}/note-${i}.md`, listedNote(i, count)];
  });
}

/**
 * The editor vault under ROOT: two 1 MiB notes, one of 200 blocks, and SMALL small notes;
 * written afresh each time (the keys typed are saved into it).
 */
export function editorVault(root, small = 40) {
  return ensure(path.join(root, 'editor'), `editor v2 ${small}`, function* files() {
    yield ['big-1.md', blockNote(5000, 'Big note 1', 'of big one')];
    yield ['big-2.md', blockNote(5000, 'Big note 2', 'of big two')];
    yield ['mid.md', blockNote(200, 'Mid note', 'of mid')];
    for (let i = 0; i < small; i += 1) yield [`small-${String(i).padStart(2, '0')}.md`, smallNote(i)];
  }, { fresh: true });
}
