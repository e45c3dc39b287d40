// The application goes away with its page. WebKit still hands a page that was left the
// answers to the calls it made before (a reload, a restart), and by then the scripts'
// `window` and `document` are the next page's: a living tree would draw what it showed (a
// dialog for the vault it had open) into the new page and write its stale state back.
// Unmounted at "unload" (after every "pagehide" handler has written what it holds), each
// part is disposed and late answers change nothing.
export interface Unmountable {
  unmount(): void;
}

export function unmountOnUnload(root: Unmountable, target: Pick<Window, 'addEventListener'> = window): void {
  target.addEventListener('unload', () => root.unmount(), { once: true });
}
