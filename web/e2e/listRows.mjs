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
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    // The list draws the rows of a new scroll position a few frames later on a busy page:
    // each page is looked at once rows reach its bottom edge (the rows drawn for the page
    // before end above it), so that none is scrolled past unseen.
    const drawn = () => {
      const top = scroller.getBoundingClientRect().top + scroller.clientTop;
      const bottom = top + scroller.clientHeight;
      const boxes = [...scroller.querySelectorAll('[data-note-path]')].map((row) => row.getBoundingClientRect());
      const atEnd = scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight - 1;
      return boxes.some((b) => b.bottom > top && b.top < bottom) && (atEnd || boxes.some((b) => b.top <= bottom - 1 && b.bottom >= bottom - 1));
    };
    const settle = async (frames) => {
      for (let f = 0; f < frames && !document.querySelector(selector) && !drawn(); f += 1) await frame();
    };
    if (!document.querySelector(selector)) {
      scroller.scrollTop = 0;
      await settle(600);
    }
    for (let i = 0; i < 4000 && !document.querySelector(selector); i += 1) {
      if (scroller.scrollTop + scroller.clientHeight >= scroller.scrollHeight) break;
      scroller.scrollTop += scroller.clientHeight;
      await frame();
      await settle(600);
    }
    // The last page may still be drawing.
    for (let f = 0; f < 60 && !document.querySelector(selector); f += 1) await frame();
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
