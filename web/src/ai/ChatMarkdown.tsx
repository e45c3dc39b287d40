// Answers as Markdown: GitHub extensions, highlighted code (only where the fence names a
// language), wikilinks that open notes, and links that leave through the system opener.
// No raw HTML is rendered, and the page itself never navigates.
import { memo, type MouseEvent, type KeyboardEvent } from 'react';
import ReactMarkdown, { defaultUrlTransform, type Components } from 'react-markdown';
import remarkGfm from 'remark-gfm';
import rehypeHighlight from 'rehype-highlight';
import { openExternalUrl } from '../properties/values';

const WIKILINK_SCHEME = 'wikilink://';

function encodeTarget(target: string): string {
  return encodeURIComponent(target).replace(/\(/g, '%28').replace(/\)/g, '%29');
}

// Fenced blocks and inline code spans are kept as they are; everything else may hold links.
const CODE_OR_LINK = /(```[\s\S]*?(?:```|$)|~~~[\s\S]*?(?:~~~|$)|`[^`\n]*`)|\[\[([^[\]\n]+)\]\]/g;

/** Wikilinks outside code as Markdown links with the private scheme. */
export function wikilinksToMarkdownLinks(content: string): string {
  return content.replace(CODE_OR_LINK, (whole, code: string | undefined, link: string | undefined) => {
    if (code !== undefined || link === undefined) return whole;
    const bar = link.indexOf('|');
    const target = (bar >= 0 ? link.slice(0, bar) : link).trim();
    const text = (bar >= 0 ? link.slice(bar + 1) : link).trim() || target;
    return `[${text.replace(/[[\]]/g, (c) => `\\${c}`)}](${WIKILINK_SCHEME}${encodeTarget(target)})`;
  });
}

/** The renderer's safe-URL rule, with our own scheme let through for wikilinks. */
export function chatUrlTransform(url: string): string {
  return url.startsWith(WIKILINK_SCHEME) ? url : defaultUrlTransform(url);
}

function decodeTarget(href: string): string {
  try {
    return decodeURIComponent(href.slice(WIKILINK_SCHEME.length));
  } catch {
    return href.slice(WIKILINK_SCHEME.length);
  }
}

interface ChatMarkdownProps {
  content: string;
  onWikilinkClick?: (target: string) => void;
  /** Images become links to their address: text from elsewhere loads nothing by itself. */
  imagesAsLinks?: boolean;
}

// Only fences that name a language are highlighted; guessing would colour prose.
const HIGHLIGHT_OPTIONS = { detect: false };

// The highlighter registers every language it knows when it is made (tens of milliseconds
// in one task: the first answer of a page stalled the window with it), and the renderer
// attaches its plugins anew for every answer it draws. So one transformer serves every
// answer (it keeps no state between trees), made only once a tree holds a block it would
// colour: a fence that names a language. Answers without one never pay for it.
type Highlighter = ReturnType<typeof rehypeHighlight>;
let sharedHighlighter: Highlighter | null = null;

interface HastNode {
  type: string;
  tagName?: string;
  properties?: { className?: unknown };
  children?: HastNode[];
}

const namesLanguage = (className: unknown) =>
  Array.isArray(className) && className.some((c) => /^(?:language|lang)-/.test(String(c)));

function hasNamedFence(node: HastNode): boolean {
  return (node.children ?? []).some((child) =>
    (node.tagName === 'pre' && child.tagName === 'code' && namesLanguage(child.properties?.className)) || hasNamedFence(child));
}

function rehypeSharedHighlight() {
  return (tree: HastNode, file: Parameters<Highlighter>[1]) => {
    if (!hasNamedFence(tree)) return;
    sharedHighlighter ??= (rehypeHighlight as (options: typeof HIGHLIGHT_OPTIONS) => Highlighter)(HIGHLIGHT_OPTIONS);
    sharedHighlighter(tree as Parameters<Highlighter>[0], file);
  };
}
const REMARK_PLUGINS = [remarkGfm];
const REHYPE_PLUGINS = [rehypeSharedHighlight];

function ChatMarkdownView({ content, onWikilinkClick, imagesAsLinks }: ChatMarkdownProps) {
  const components: Components = {
    a({ href, children }) {
      const url = href ?? '';
      if (onWikilinkClick && url.startsWith(WIKILINK_SCHEME)) {
        const target = decodeTarget(url);
        const open = () => onWikilinkClick(target);
        return (
          <span
            className="chat-wikilink"
            data-wikilink-target={target}
            role="link"
            tabIndex={0}
            onClick={open}
            onKeyDown={(event: KeyboardEvent) => {
              if (event.key === 'Enter') open();
            }}
          >
            {children}
          </span>
        );
      }
      // Every anchor leaves through the opener (web and mail addresses only); relative and
      // emptied addresses go nowhere, and the page is never replaced.
      const onClick = (event: MouseEvent) => {
        event.preventDefault();
        if (url !== '') openExternalUrl(url);
      };
      return <a href={url || undefined} onClick={onClick} rel="noreferrer noopener">{children}</a>;
    },
  };
  if (imagesAsLinks) {
    components.img = ({ src, alt }) => {
      const url = typeof src === 'string' ? src : '';
      const onClick = (event: MouseEvent) => {
        event.preventDefault();
        if (url !== '') openExternalUrl(url);
      };
      return <a href={url || undefined} className="chat-image-link" data-image-link="true" onClick={onClick} rel="noreferrer noopener">{alt || url}</a>;
    };
  }
  return (
    <div className="ai-markdown">
      <ReactMarkdown
        remarkPlugins={REMARK_PLUGINS}
        rehypePlugins={REHYPE_PLUGINS}
        urlTransform={chatUrlTransform}
        components={components}
      >
        {onWikilinkClick ? wikilinksToMarkdownLinks(content) : content}
      </ReactMarkdown>
    </div>
  );
}

export const ChatMarkdown = memo(ChatMarkdownView);
