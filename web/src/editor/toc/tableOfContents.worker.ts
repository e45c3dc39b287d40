// The table of contents computed off the page's thread: one reply per request, by id.
import { buildTocFromMarkdown } from './tocTree';

interface TocRequestMessage {
  requestId: number;
  entryTitle: string;
  markdown: string;
}

self.onmessage = (event: MessageEvent<TocRequestMessage>) => {
  const { requestId, entryTitle, markdown } = event.data;
  self.postMessage({ requestId, toc: buildTocFromMarkdown(entryTitle, markdown) });
};
