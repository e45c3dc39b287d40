// A code highlighter's worker: one reply per request, by id, in the order tokens are made.
// The highlighter itself is loaded with the first request, so a worker started ahead of
// any code (codeHighlighter.ts) holds nothing but this.
interface HighlightRequest {
  id: number;
  language: string;
  code: string;
}

let host: Promise<typeof import('./codeHighlightHost')> | null = null;

self.onmessage = async (event: MessageEvent<HighlightRequest>) => {
  const { id, language, code } = event.data;
  try {
    host ??= import('./codeHighlightHost').catch((error: unknown) => {
      host = null;
      throw error;
    });
    self.postMessage({ id, tokens: await (await host).tokensFor(language, code) });
  } catch (error) {
    self.postMessage({ id, error: String(error) });
  }
};
