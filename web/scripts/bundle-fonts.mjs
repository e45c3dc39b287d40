// Copies the interface and code fonts out of their npm packages into public/fonts/ (woff2
// only) with one stylesheet, so that the start page links a local file where a web-font
// service would otherwise be, and the first paint never waits on the network.
import { copyFileSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = join(dirname(fileURLToPath(import.meta.url)), '..');
const out = join(root, 'public', 'fonts');
const families = [
  ['@fontsource/inter', [400, 500, 600, 700]],
  ['@fontsource/ibm-plex-mono', [400, 500, 600]],
  ['@fontsource/jetbrains-mono', [400]],
];

rmSync(out, { recursive: true, force: true });
mkdirSync(join(out, 'files'), { recursive: true });
const parts = ['/* Bundled from the @fontsource packages (SIL Open Font License). */'];
for (const [pkg, weights] of families) {
  const dir = join(root, 'node_modules', pkg);
  for (const weight of weights) {
    let css = readFileSync(join(dir, `${weight}.css`), 'utf8');
    // Keep the woff2 source only: every engine the app runs in reads it.
    css = css.replace(/,\s*url\([^)]*\.woff\)\s*format\('woff'\)/g, '');
    css = css.replace(/url\(\.\/files\/([^)]+\.woff2)\)/g, (_m, file) => {
      copyFileSync(join(dir, 'files', file), join(out, 'files', file));
      return `url(./files/${file})`;
    });
    parts.push(css.trim());
  }
}
writeFileSync(join(out, 'fonts.css'), `${parts.join('\n\n')}\n`);
console.log(`bundle-fonts: wrote ${join('public', 'fonts', 'fonts.css')}`);
