import { describe, expect, it } from 'vitest';
import { committedStem } from './BreadcrumbBar';
import { diffLineKind } from './DiffView';

describe('the file-name rename', () => {
  it.each([
    ['plan', 'plan', null],
    ['plan.MD', 'plan', null],
    ['  ', 'plan', null],
    [' new name.md ', 'plan', 'new name'],
    ['draft .md', 'plan', 'draft'],
  ])('%j from %s', (typed, current, expected) => {
    expect(committedStem(typed, current)).toBe(expected);
  });
});

describe('diff lines', () => {
  it.each([
    ['+added', 'add'], ['+++ b/x.md', 'header'], ['-gone', 'remove'], ['--- a/x.md', 'header'], ['@@ -1 +1 @@', 'hunk'],
    ['diff --git a/x b/x', 'header'], ['index 1..2', 'header'], ['new file mode 100644', 'header'], [' same', 'plain'],
  ])('%s', (line, kind) => {
    expect(diffLineKind(line)).toBe(kind);
  });
});
