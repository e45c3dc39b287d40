// The note list is virtualised: a row exists only while it is scrolled into view. These
// helpers find a row by scrolling the list until it is mounted.

export const ROW = (path) => `[data-testid="note-list-rows"] [data-note-path="${path}"]`;
export const ANY_ROW = '[data-testid="note-list-rows"] [role="option"]';

/** Scrolls the list until the row of path is mounted (bounded), then gives its locator. */
export async function showRow(page, path) {
  const found = await page.evaluate(async (p) => {
    const scroller = document.querySelector('[data-testid="note-list-rows"]');
    const selector = `[data-testid="note-list-rows"] [data-note-path="${CSS.escape(p)}"]`;
    if (!scroller) return false;
    if (!document.querySelector(selector)) scroller.scrollTop = 0;
    for (let i = 0; i < 4000 && !document.querySelector(selector); i += 1) {
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight) break;
      scroller.scrollTop += scroller.clientHeight;
      await new Promise((resolve) => requestAnimationFrame(() => resolve()));
    }
    document.querySelector(selector)?.scrollIntoView({ block: 'nearest' });
    return !!document.querySelector(selector);
  }, path);
  if (!found) throw new Error(`no list row for ${path}`);
  return page.locator(ROW(path));
}

/** Opens a note from the list. */
export async function clickRow(page, path, options) {
  await (await showRow(page, path)).click(options);
}
