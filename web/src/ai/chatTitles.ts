// Titles of AI chats: a short noun phrase asked of the chat's own target after its first
// exchange, cleaned by `polishChatTitle`; the prompt's own words when that fails.
import type { AiTarget } from './agentCatalog';
import { streamAgentRun, streamModelRun, type AiStreamCallbacks } from './aiStream';

const STOP_WORDS = new Set([
  'a', 'about', 'an', 'and', 'are', 'ask', 'can', 'could', 'create', 'did', 'do', 'does', 'draft', 'find', 'for',
  'from', 'give', 'help', 'how', 'i', 'into', 'is', 'make', 'me', 'my', 'next', 'please', 'show', 'steps',
  'summarize', 'summary', 'tell', 'the', 'this', 'that', 'to', 'what', "what's", 'whats', 'when', 'where', 'which',
  'who', 'why', 'with', 'you', 'your',
]);

const REJECT_PREFIX = /^(according to|after|based on|here|i'll|i will|let me|the answer|there)|^(i|we|you)\b/i;
const REJECT_WORDS = /\b(i found|i searched|let me check|tool use|mcp tools?)\b/i;
const QUESTION_START = /^(can|could|did|do|does|how|is|are|should|what|when|where|which|who|why|would)\b/i;
const MAX_TITLE = 48;
const MAX_WORDS = 4;

// An acronym or identifier keeps its spelling: two or more capitals, digits or ".+#-",
// a lower-case start with a capital later, or capitals, lower case, then a capital.
const KEEP_SPELLING = /^[A-Z0-9.+#-]{2,}$|^[a-z]+[A-Z]|^[A-Z]+[a-z]+[A-Z]/;
const WORD = /^\p{L}[\p{L}\p{N}'-]*$/u;

export function polishChatTitle(raw: string): string | null {
  let text = (raw.split(/\r?\n/)[0] ?? '')
    .replace(/^[#\s]+/, '')
    .replace(/^(chat title|title|summary)\s*[:-]\s*/i, '')
    .replace(/["'`\u2018\u2019\u201c\u201d]/g, '')
    .trim()
    .replace(/[.!?;:]+$/, '')
    .replace(/\s+/g, ' ')
    .trim();
  if (text === '' || REJECT_PREFIX.test(text) || REJECT_WORDS.test(text) || QUESTION_START.test(text) || raw.trim().endsWith('?')) return null;
  const words = text.split(' ');
  const kept: string[] = [];
  for (const word of words) {
    if (kept.length >= MAX_WORDS) break;
    const candidate = [...kept, word].join(' ');
    if (candidate.length > MAX_TITLE) break;
    kept.push(word);
  }
  if (kept.length === 0) kept.push(words[0].slice(0, MAX_TITLE));
  text = kept
    .map((word, index) => {
      if (!WORD.test(word) || KEEP_SPELLING.test(word)) return word;
      const lower = word.toLowerCase();
      return index === 0 ? lower.charAt(0).toUpperCase() + lower.slice(1) : lower;
    })
    .join(' ');
  return text === '' ? null : text;
}

export function fallbackChatTitle(prompt: string): string | null {
  const cleaned = prompt
    .replace(/```[\s\S]*?(```|$)/g, ' ')
    .replace(/\[\[([^\]]*)\]\]/g, '$1')
    .replace(/\bhttps?:\/\/\S+|\bwww\.\S+/gi, ' ')
    .replace(/[^\p{L}\p{N}\s'-]/gu, ' ')
    .replace(/\s+/g, ' ')
    .trim();
  const words = cleaned === '' ? [] : cleaned.split(' ');
  const meaningful = words.filter((w) => !STOP_WORDS.has(w.toLowerCase()));
  const chosen = (meaningful.length > 0 ? meaningful : words).slice(0, MAX_WORDS);
  return chosen.length > 0 ? polishChatTitle(chosen.join(' ')) : null;
}

export function titleRequestMessage(prompt: string, answer: string): string {
  const lines = [
    'Create a short title for this chat.',
    '',
    'Examples:',
    'User request: What is my longest essay?',
    'Assistant answer: The longest essay is Culture at 4,210 words.',
    'Title: Longest essay',
    '',
    'User request: Draft a launch plan for the new site',
    'Assistant answer: Here is a launch plan with owners and milestones.',
    'Title: Launch plan',
    '',
    'User request:',
    prompt.trim(),
    '',
  ];
  if (answer.trim() !== '') lines.push('Assistant answer:', answer.trim(), '');
  lines.push('Title:');
  return lines.join('\n');
}

export const TITLE_SYSTEM_PROMPT = [
  'Create a concise title for this chat after reading the user request and assistant answer.',
  'Use 2 to 4 words when possible, and never exceed 48 characters.',
  'Write a noun phrase, not a question and not a sentence.',
  'Describe the chat topic, not the assistant process or result count.',
  'Use sentence case: capitalize only the first word and preserve acronyms.',
  'Do not use quotation marks, markdown, emojis, or trailing punctuation.',
  'Return only the title.',
  'Do not inspect files or use tools.',
].join(' ');

export interface TitleRequest {
  prompt: string;
  answer: string;
  target: AiTarget;
  ready: boolean;
  vaultPath: string | null;
}

/**
 * A title for the chat's first exchange. The user never asked for this run, so an agent
 * always gets it in safe mode, whatever the chat's own mode is.
 */
export async function generateChatTitle(request: TitleRequest): Promise<string | null> {
  const fallback = () => fallbackChatTitle(request.prompt);
  if (!request.ready || !request.vaultPath) return fallback();
  let collected = '';
  let failed = false;
  const callbacks: AiStreamCallbacks = {
    onText: (text) => { collected += text; },
    onThinking: () => {},
    onToolStart: () => {},
    onToolDone: () => {},
    onError: () => { failed = true; },
    onDone: () => {},
  };
  const message = titleRequestMessage(request.prompt, request.answer);
  try {
    if (request.target.kind === 'api_model') {
      await streamModelRun({ provider: request.target.provider, model: request.target.model, message, systemPrompt: TITLE_SYSTEM_PROMPT, callbacks });
    } else {
      await streamAgentRun({ agent: request.target.agent, message, systemPrompt: TITLE_SYSTEM_PROMPT, vaultPath: request.vaultPath, permissionMode: 'safe', callbacks });
    }
  } catch {
    failed = true;
  }
  return (!failed && polishChatTitle(collected)) || fallback();
}
