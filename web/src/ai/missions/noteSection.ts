// Sections of a mission note: level-2 and level-3 headings divide the text. The agent's
// draft, the final deliverable, the attachments and the client's brief are sections, and
// the expert's edits are compared subsection by subsection.

interface Heading {
  line: number;
  level: number;
  title: string;
}

const HEADING = /^(#{2,3})[ \t]+([^\n]*)$/;

function headingsOf(lines: readonly string[]): Heading[] {
  const out: Heading[] = [];
  lines.forEach((line, index) => {
    const match = HEADING.exec(line);
    if (match) out.push({ line: index, level: match[1].length, title: match[2].trim() });
  });
  return out;
}

function bodyAfter(lines: readonly string[], headings: readonly Heading[], at: number): string {
  const start = headings[at];
  let end = lines.length;
  for (let k = at + 1; k < headings.length; k += 1) {
    if (headings[k].level <= start.level) {
      end = headings[k].line;
      break;
    }
  }
  return lines.slice(start.line + 1, end).join('\n').trim();
}

// The panels ask several sections of the same note text in one draw: its division is kept
// for the last text seen.
let divided: { text: string; lines: string[]; headings: Heading[] } | null = null;
function divide(text: string) {
  if (divided?.text !== text) {
    const lines = text.split('\n');
    divided = { text, lines, headings: headingsOf(lines) };
  }
  return divided;
}

/** The trimmed body of the first section with this title; empty when there is none. */
export function noteSection(text: string, title: string): string {
  const { lines, headings } = divide(text);
  const wanted = title.trim();
  const at = headings.findIndex((h) => h.title === wanted);
  return at < 0 ? '' : bodyAfter(lines, headings, at);
}

/** Subsections of a section body, by title in order of first appearance. */
export function subsectionsOf(body: string): Map<string, string> {
  const lines = body.split('\n');
  const headings = headingsOf(lines);
  const out = new Map<string, string>();
  headings.forEach((heading, index) => {
    if (!out.has(heading.title)) out.set(heading.title, bodyAfter(lines, headings, index));
  });
  return out;
}

export interface ExpertEdit {
  section: string;
  agentDraft: string;
  humanFinal: string;
}

/** Where the final deliverable differs from the agent's draft, subsection by subsection. */
export function expertEditsOf(draftBody: string, finalBody: string): ExpertEdit[] {
  const draft = subsectionsOf(draftBody);
  const final = subsectionsOf(finalBody);
  const edits: ExpertEdit[] = [];
  for (const [section, humanFinal] of final) {
    const agentDraft = draft.get(section) ?? '';
    if (agentDraft !== humanFinal) edits.push({ section, agentDraft, humanFinal });
  }
  for (const [section, agentDraft] of draft) {
    if (!final.has(section)) edits.push({ section, agentDraft, humanFinal: '' });
  }
  return edits;
}

export const SECTION_AGENT_DRAFT = "Brouillon de l'agent";
export const SECTION_FINAL = 'Livrable final certifié';
export const SECTION_ATTACHMENTS = 'Pièces jointes';
export const SECTION_BRIEF = 'Brief reçu';
