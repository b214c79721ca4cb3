import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vite';
import { startAfterFirstPaintPlugin } from './build-tools/startAfterFirstPaint.js';

export default defineConfig({
  plugins: [sveltekit(), svelteTesting(), startAfterFirstPaintPlugin()],
  test: {
    include: ['src/**/*.test.ts', 'build-tools/**/*.test.ts'],
    // No unit test asserts a time; on a loaded or two-core machine jsdom's
    // renders of the larger pages (ten thousand people, a streamed answer)
    // take longer than the default five seconds.
    testTimeout: 30_000,
    // The home grid's stylesheet is also text the served page carries.
    css: { include: [/homeCards\.css/] },
  },
});
