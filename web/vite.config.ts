import { sveltekit } from '@sveltejs/kit/vite';
import { svelteTesting } from '@testing-library/svelte/vite';
import { defineConfig } from 'vite';
import { startAfterFirstPaintPlugin } from './build-tools/startAfterFirstPaint.js';

export default defineConfig({
  plugins: [sveltekit(), svelteTesting(), startAfterFirstPaintPlugin()],
  test: {
    include: ['src/**/*.test.ts', 'build-tools/**/*.test.ts'],
    // The home grid's stylesheet is also text the served page carries.
    css: { include: [/homeCards\.css/] },
  },
});
