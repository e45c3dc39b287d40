// Runs every flow file of this folder (each area's real-app flows), in name order, or only
// those named. A flow file exports one default async function that runs its tests with the
// helpers of ../lib.mjs, on a vault of its own.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export function flowNames() {
  return fs.readdirSync(here).filter((f) => f.endsWith('.mjs') && f !== 'index.mjs').map((f) => f.slice(0, -4)).sort();
}

export async function runFlows(only) {
  const names = flowNames();
  for (const name of only ?? names) {
    if (!names.includes(name)) throw new Error(`no flow file flows/${name}.mjs`);
    const { default: flows } = await import(pathToFileURL(path.join(here, `${name}.mjs`)).href);
    console.log(`# flows/${name}.mjs`);
    await flows();
  }
}
