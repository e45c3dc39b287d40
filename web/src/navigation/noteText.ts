// The text of a new note: its frontmatter lines and the body from its type's template.
// The file text is never translated.

const HEADINGS = (titles: string[]) => titles.map((h, i) => (i < titles.length - 1 ? `${h}\n\n\n\n` : `${h}\n\n`)).join('');

export const NOTE_TEMPLATES: Readonly<Record<string, string>> = {
  Project: HEADINGS(['## Objective', '## Key Results', '## Notes']),
  Person: HEADINGS(['## Role', '## Contact', '## Notes']),
  Responsibility: HEADINGS(['## Description', '## Key Activities', '## Notes']),
  Experiment: HEADINGS(['## Hypothesis', '## Method', '## Results', '## Conclusion']),
  Mission: [
    '## Brief reçu',
    '*To be filled when mission is received from the clearing house.*',
    '',
    '## Pièces jointes',
    '*Listed below once delivered.*',
    '',
    "## Brouillon de l'agent",
    '*To generate via "Prepare Mission".*',
    '',
    '## Livrable final certifié',
    '*To edit after audit.*',
    '',
    '## Trace de supervision',
    '*Computed automatically at certification.*',
    '',
  ].join('\n'),
};

const INDICATOR = /^[-?,\]}&*!|>'"%@`]/;
const RESERVED_WORD = /^(true|false|null|yes|no|on|off|~)$/i;
const NUMBER = /^[-+]?(\d[\d_]*(\.\d*)?|\.\d+)([eE][-+]?\d+)?$|^0x[0-9a-f]+$|^0o[0-7]+$|^[-+]?\.(inf|nan)$/i;

/**
 * A frontmatter scalar as YAML reads it back unchanged: double-quoted (with "\" and '"'
 * escaped) where a plain scalar would be read as something else or break the block.
 */
export function yamlScalar(text: string): string {
  const needsQuotes = text === ''
    || text !== text.trim()
    || text.includes(':')
    || text.includes('#')
    || /^[{[]/.test(text)
    || INDICATOR.test(text)
    || RESERVED_WORD.test(text)
    || NUMBER.test(text)
    || /[\n\r\t]/.test(text);
  if (!needsQuotes) return text;
  return `"${text.replace(/\\/g, '\\\\').replace(/"/g, '\\"').replace(/\n/g, '\\n').replace(/\r/g, '\\r').replace(/\t/g, '\\t')}"`;
}

export interface NewNoteText {
  title?: string | null;
  type: string;
  template: string | null;
  /** Untitled notes start with an empty first heading for the cursor. */
  emptyHeading: boolean;
}

export function newNoteText({ title, type, template, emptyHeading }: NewNoteText): string {
  const lines = ['---'];
  if (title) lines.push(`title: ${yamlScalar(title)}`);
  lines.push(`type: ${yamlScalar(type)}`, '---');
  const head = `${lines.join('\n')}\n`;
  if (emptyHeading) {
    const body = template ?? '';
    return /^\s*# /.test(body) ? `${head}\n${body}` : `${head}\n# \n\n${body}`;
  }
  return template ? `${head}\n${template}` : head;
}

export function typeNoteText(name: string): string {
  return `---\ntype: Type\n---\n\n# ${name}\n`;
}

/** "untitled-project-1700000000-2" gives "Untitled Project 1700000000 2". */
export function titleFromSlug(slug: string): string {
  return slug.split('-').filter((p) => p !== '').map((p) => p[0].toUpperCase() + p.slice(1)).join(' ');
}
