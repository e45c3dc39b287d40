// Notes the editor benchmarks run on: the fixture vault's texts and one large generated
// note (about 1 MiB in 5,000 blocks) mixing every construct a note holds.
import { buildFixture } from '../src/shell/fixture/vault';

export function fixtureNoteTexts(): string[] {
  return [...buildFixture(0).texts.values()];
}

const WORDS = 'alpha beta gamma delta project client review draft budget launch design notes plan week'.split(' ');

function sentence(seed: number, words: number): string {
  const out: string[] = [];
  for (let i = 0; i < words; i += 1) out.push(WORDS[(seed * 7 + i * 13) % WORDS.length]);
  return out.join(' ');
}

/** A deterministic note of `blocks` blocks padded to about `bytes` bytes. */
export function largeNoteText(blocks = 5000, bytes = 1024 * 1024): string {
  const perBlock = Math.max(40, Math.floor(bytes / blocks) - 2);
  const parts: string[] = ['---\ntitle: Large note\ntype: Project\n---\n# Large note'];
  for (let i = 1; i < blocks; i += 1) {
    const words = Math.max(4, Math.floor(perBlock / 6));
    switch (i % 20) {
      case 0: parts.push(`## Section ${i}`); break;
      case 3: parts.push(`- ${sentence(i, words / 2)} [[projects/item-${i}|Item ${i}]]\n- ${sentence(i + 1, words / 2)}`); i += 1; break;
      case 7: parts.push(`- [ ] ${sentence(i, words - 2)}`); break;
      case 9: parts.push(`> ${sentence(i, words)}`); break;
      case 11: parts.push(`\`\`\`ts\nconst value${i} = "${sentence(i, words - 6)}";\n\`\`\``); break;
      case 13: parts.push(`| Key | Value |\n| --- | --- |\n| k${i} | ${sentence(i, words - 8)} |`); break;
      case 15: parts.push(`Cost $x_${i}^2$ of ${sentence(i, words - 6)} with \\*care\\* &amp; *style*.`); break;
      default: parts.push(`${sentence(i, words - 6)} **${WORDS[i % WORDS.length]}** see [[notes/n-${i}]] and [a link](https://example.com/${i}).`);
    }
  }
  return `${parts.join('\n\n')}\n`;
}
