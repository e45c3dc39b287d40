import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { analyticsConfigFrom, reportingOrigins } from './src/telemetry/config';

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

// Build-time values of the reporting clients and the product's web addresses, from the
// environment of the build (make passes them on; none is set by default, so a default
// build starts no reporting client). The clients check them again before use.
const buildValue = (name: string) => process.env[name] ?? '';
const define = {
  __VELTO_TELEMETRY__: JSON.stringify({
    errorReportDsn: buildValue('VELTO_ERROR_REPORT_DSN'),
    errorReportRelease: buildValue('VELTO_ERROR_REPORT_RELEASE'),
    analyticsKey: buildValue('VELTO_ANALYTICS_KEY'),
    analyticsHost: buildValue('VELTO_ANALYTICS_HOST'),
  }),
  __VELTO_RELEASE_NOTES_URL__: JSON.stringify(buildValue('VELTO_RELEASE_NOTES_URL')),
  __VELTO_PROFILE_WEB_HOST__: JSON.stringify(buildValue('VELTO_PROFILE_WEB_HOST')),
};

// The reporting services' origins, for the desktop shell's connect-src: written only from
// values that pass the clients' own checks (an empty file for a default build).
function reportingOriginsFile(): Plugin {
  return {
    name: 'velto-reporting-origins',
    apply: 'build',
    generateBundle() {
      const origins = reportingOrigins(analyticsConfigFrom({
        errorReportDsn: buildValue('VELTO_ERROR_REPORT_DSN'),
        errorReportRelease: buildValue('VELTO_ERROR_REPORT_RELEASE'),
        analyticsKey: buildValue('VELTO_ANALYTICS_KEY'),
        analyticsHost: buildValue('VELTO_ANALYTICS_HOST'),
      }));
      this.emitFile({ type: 'asset', fileName: 'reporting-origins.txt', source: origins.map((o) => `${o}\n`).join('') });
    },
  };
}

// The output folder is chosen by the build (cmake passes --outDir); the desktop shell
// embeds it and serves it from the app's own scheme, so every address stays root-relative.
export default defineConfig({
  plugins: [react(), noLocalVaultService(), reportingOriginsFile()],
  base: '/',
  define,
  build: {
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
  },
  // Module workers: the code highlighter's worker loads its themes and grammars as chunks.
  worker: {
    format: 'es',
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/testing/setup.ts'],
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
