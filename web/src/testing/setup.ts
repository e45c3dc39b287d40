import { configure } from '@testing-library/react';
import { vi } from 'vitest';

// The suite shares the machine with the rest of the test run: under load a render or a worker
// can take seconds, so a wait fails only when what it waits for never happens. Both waits
// default to a second, far below a loaded machine's pauses.
const WAIT_MS = 30_000;

configure({ asyncUtilTimeout: WAIT_MS });

const waitFor = vi.waitFor.bind(vi);
vi.waitFor = ((callback, options) =>
  waitFor(callback, typeof options === 'number' ? options : { timeout: WAIT_MS, ...options })) as typeof vi.waitFor;
