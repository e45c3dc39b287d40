import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

// The output folder is chosen by the build (cmake passes --outDir); the desktop shell
// embeds it and serves it from the app's own scheme, so every address stays root-relative.
export default defineConfig({
  plugins: [react()],
  base: '/',
  build: {
    target: 'es2022',
    chunkSizeWarningLimit: 2048,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
  },
});
