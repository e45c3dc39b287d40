// The backend of the layout, palette and pane flows (paneTests.mjs).

/** Frontmatter writes edit the note text as the backend would; saved texts outlive a reload. */
export function installPanesBackend(): void {
  const h = window.__mockHandlers!;
  const save = h.save_note_content!;
  const setKey = (path: string, key: string, value: unknown) => {
    const body = window.__mockContent![path] ?? '';
    const match = /^---\n([\s\S]*?)\n---\n?/.exec(body);
    const lines = match ? match[1].split('\n').filter((l) => !l.startsWith(`${key}:`)) : [];
    if (value !== undefined) lines.push(`${key}: ${JSON.stringify(value)}`);
    const next = `---\n${lines.join('\n')}\n---\n${match ? body.slice(match[0].length) : body}`;
    void save({ path, content: next });
    return next;
  };
  // The in-memory vault goes with a reload: what was written before it is kept here.
  h.save_note_content = (args) => {
    localStorage.setItem(`velto-e2e-saved:${args.path}`, args.content);
    return save(args);
  };
  h.update_frontmatter = ({ path, key, value }) => setKey(path, key, value);
  h.delete_frontmatter_property = ({ path, key }) => setKey(path, key, undefined);
}
