// The flows' backend answers are written in TypeScript (e2e/mocks/*.ts), where the project's
// type check holds them to the backend's argument and result types: an answer whose shape
// drifts from the backend's fails `tsc`, not a flow. Here a module is turned into JavaScript
// for node. Each of its functions is a page script (handed to addInitScript, evaluate or
// whenMockReady), so it may use only its arguments and the page: a module imports types alone.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import ts from 'typescript';

const HERE = dirname(fileURLToPath(import.meta.url));

/** The functions of e2e/mocks/NAME.ts. */
export async function mockModule(name) {
  const file = join(HERE, 'mocks', `${name}.ts`);
  const { outputText } = ts.transpileModule(readFileSync(file, 'utf8'), {
    fileName: file,
    compilerOptions: { module: ts.ModuleKind.ESNext, target: ts.ScriptTarget.ES2022, isolatedModules: true },
  });
  if (/^\s*import\s/m.test(outputText)) throw new Error(`e2e/mocks/${name}.ts imports a value: its functions run in the page, where nothing is imported`);
  return import(`data:text/javascript;base64,${Buffer.from(outputText).toString('base64')}`);
}
