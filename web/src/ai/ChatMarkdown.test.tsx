import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { ChatMarkdown } from './ChatMarkdown';

const fence = (lang: string, code: string) => `Here:\n\n\`\`\`${lang}\n${code}\n\`\`\`\n`;

describe('ChatMarkdown code blocks', () => {
  // In this order: the highlighter is made only when the first fence that names a language
  // arrives, after answers that had none.
  it.each([
    ['prose only', 'Plain **answer**, no code.', { blocks: 0, highlighted: 0, text: 'Plain answer, no code.' }],
    ['a fence without a language', fence('', 'const a = 1;'), { blocks: 1, highlighted: 0, text: 'const a = 1;' }],
    ['a fence naming a language', fence('js', 'const a = 1;'), { blocks: 1, highlighted: 1, text: 'const a = 1;' }],
    ['a fence naming an unknown language', fence('nosuchlanguage', 'const a = 1;'), { blocks: 1, highlighted: 0, text: 'const a = 1;' }],
    ['two fences, one named', `${fence('', 'x = 1')}\n${fence('python', 'def f(): pass')}`, { blocks: 2, highlighted: 1, text: 'def f(): pass' }],
  ])('%s', (_name, content, expected) => {
    const { container } = render(<ChatMarkdown content={content} />);
    const blocks = [...container.querySelectorAll('pre > code')];
    expect(blocks).toHaveLength(expected.blocks);
    expect(blocks.filter((code) => code.querySelector('[class^="hljs-"]'))).toHaveLength(expected.highlighted);
    expect(container.textContent).toContain(expected.text);
  });
});
