// Does the Node.js that runs this script satisfy every "engines.node" range recorded in the
// given lock files? Each candidate Node runs it itself, so the answer is about the runtime
// (process.version), not about what a program prints for --version.
//
// usage: node engines.mjs LOCKFILE...
//   prints "satisfies vX.Y.Z" and exits 0, or "needs (RANGE) and (RANGE) ..." and exits 1
//   (the ranges that together say which versions do, the looser ones they imply left out).
// The rule is npm's own engine check: a range is read with pre-releases included, and an
// optional package for another system (os/cpu) is not installed, so its range does not count.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(new URL('./check/package.json', import.meta.url));
const semver = require('semver');

function forThisSystem(list, value) {
  if (!list) return true;
  const items = Array.isArray(list) ? list : [list];
  if (items.includes(`!${value}`)) return false;
  const allowed = items.filter((i) => !i.startsWith('!'));
  return allowed.length === 0 || allowed.includes(value);
}

function engineRanges(locks) {
  const ranges = new Set();
  for (const lock of locks) {
    for (const entry of Object.values(lock.packages ?? {})) {
      const node = entry.engines?.node;
      if (typeof node !== 'string') continue;
      if (entry.optional && !(forThisSystem(entry.os, process.platform) && forThisSystem(entry.cpu, process.arch)))
        continue;
      ranges.add(node.trim());
    }
  }
  return [...ranges];
}

// The ranges a reader needs: one that another, stricter range already implies says nothing more.
function neededRanges(ranges) {
  const options = { includePrerelease: true };
  const valid = ranges.filter((r) => semver.validRange(r, options) !== null);
  const kept = valid.filter(
    (r, i) => !valid.some((s, j) => j !== i && semver.subset(s, r, options) && (!semver.subset(r, s, options) || j < i)),
  );
  return [...kept, ...ranges.filter((r) => !valid.includes(r))];
}

function satisfiesAll(version, ranges) {
  return ranges.every((r) => semver.satisfies(version, r, { includePrerelease: true }));
}

const locks = process.argv.slice(2).map((file) => JSON.parse(readFileSync(file, 'utf8')));
const ranges = engineRanges(locks);
if (satisfiesAll(process.version, ranges)) {
  console.log(`satisfies ${process.version}`);
} else {
  console.log(`needs ${neededRanges(ranges).map((r) => `(${r})`).join(' and ')}`);
  process.exitCode = 1;
}
