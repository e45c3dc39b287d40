import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';

// The dev server answers unknown paths with the index page; under /api/ that page would
// pass for an answer of the optional local vault service. Nothing here serves that
// service, so its paths answer a plain 404 and the browser backend uses its fixture.
function noLocalVaultService(): Plugin {
  return {
    name: 'velto-no-local-vault-service',
    configureServer(server) {
      server.middlewares.use('/api/', (_req, res) => {
        res.statusCode = 404;
        res.setHeader('Content-Type', 'application/json');
        res.end(JSON.stringify({ error: 'No local vault service' }));
      });
    },
  };
}

// The output folder is chosen by the build (cmake passes --outDir); the desktop shell
// embeds it and serves it from the app's own scheme, so every address stays root-relative.
export default defineConfig({
  plugins: [react(), noLocalVaultService()],
  base: '/',
  build: {
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    // The suite shares the machine with the rest of the test run: a slow start of a worker
    // or of the headless editor under load is not a failure. No test measures time.
    testTimeout: 60_000,
    hookTimeout: 60_000,
    teardownTimeout: 60_000,
    // A worker must report its start within a fixed minute; a few workers start in time on
    // a machine loaded by a parallel build, one per core may not. The test run reserves
    // this many processors for the suite (cmake/web.cmake).
    maxWorkers: 4,
  },
});
