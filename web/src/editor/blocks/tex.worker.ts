// Formulas rendered off the page's thread, for the view: the page asks for the formulas of a
// note as soon as it knows them and finds their markup ready when they near the view. The
// answers go back a few at a time, in the order asked (the note's), so that the first
// screen's are there first.
import katex from 'katex';
import { renderTex, type TexReplyItem, type TexRequestItem } from './texMarkup';

const BATCH = 16;
const BATCH_MS = 8;

self.onmessage = (event: MessageEvent<{ items: TexRequestItem[] }>) => {
  let results: TexReplyItem[] = [];
  let started = performance.now();
  for (const [key, tex, display] of event.data.items) {
    results.push([key, renderTex(tex, display, katex.renderToString, 'shown')]);
    if (results.length >= BATCH || performance.now() - started > BATCH_MS) {
      self.postMessage({ results });
      results = [];
      started = performance.now();
    }
  }
  if (results.length > 0) self.postMessage({ results });
};
