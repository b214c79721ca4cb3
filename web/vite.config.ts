import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vite';
import { preloadStartPage } from './build-tools/preloadStartPage.js';

export default defineConfig({
  plugins: [sveltekit(), svelteTesting(), preloadStartPage()],
  test: { include: ['src/**/*.test.ts', 'build-tools/**/*.test.ts'] },
});
