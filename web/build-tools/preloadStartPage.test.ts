import { afterEach, describe, expect, it } from 'vitest';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { addStartPagePreloads } from './preloadStartPage.js';

const NODES = '.svelte-kit/generated/client-optimized/nodes';
const MANIFEST = '.svelte-kit/output/client/.vite/manifest.json';

let root = '';
afterEach(() => rmSync(root, { recursive: true, force: true }));

// A build as SvelteKit leaves it: node 0 the frame, 1 the error page, 2 the
// start page "/" and 3 another route; index.html preloads the frame only.
function build(): string {
  root = mkdtempSync(join(tmpdir(), 'preload-'));
  mkdirSync(join(root, NODES), { recursive: true });
  mkdirSync(join(root, '.svelte-kit/output/client/.vite'), { recursive: true });
  const sources = ['+layout.svelte', '+error.svelte', '+page.svelte', 'settings/+page.svelte'];
  sources.forEach((src, n) =>
    writeFileSync(join(root, NODES, `${n}.js`), `export { default as component } from "../../../../src/routes/${src}";`),
  );
  const manifest = {
    [`${NODES}/0.js`]: { file: '_app/immutable/nodes/0.aaa.js', imports: ['_runtime.js'] },
    [`${NODES}/1.js`]: { file: '_app/immutable/nodes/1.bbb.js', imports: ['_runtime.js', '_error.js'] },
    [`${NODES}/2.js`]: {
      file: '_app/immutable/nodes/2.ccc.js',
      imports: ['_runtime.js', '_cards.js'],
      css: ['_app/immutable/assets/2.ddd.css'],
    },
    [`${NODES}/3.js`]: { file: '_app/immutable/nodes/3.eee.js', imports: ['_settings.js'] },
    '_runtime.js': { file: '_app/immutable/chunks/runtime.js' },
    '_error.js': { file: '_app/immutable/chunks/error.js', imports: ['_runtime.js'] },
    '_cards.js': { file: '_app/immutable/chunks/cards.js', imports: ['_runtime.js'] },
    '_settings.js': { file: '_app/immutable/chunks/settings.js' },
  };
  writeFileSync(join(root, MANIFEST), JSON.stringify(manifest));
  const index = join(root, 'index.html');
  writeFileSync(
    index,
    '<html><head>\n<link href="/_app/immutable/chunks/runtime.js" rel="modulepreload">\n' +
      '<link href="/_app/immutable/nodes/0.aaa.js" rel="modulepreload">\n</head><body></body></html>',
  );
  return index;
}

describe('addStartPagePreloads', () => {
  it("preloads the start page's and the error page's code once, and no other route's", () => {
    const index = build();
    expect(addStartPagePreloads(root, index)).toBe(5);
    const html = readFileSync(index, 'utf8');
    const preloaded = [...html.matchAll(/<link href="([^"]+)" rel="(modulepreload|preload)"/g)].map((m) => m[1]);
    expect(preloaded.sort()).toEqual(
      [
        '/_app/immutable/assets/2.ddd.css',
        '/_app/immutable/chunks/cards.js',
        '/_app/immutable/chunks/error.js',
        '/_app/immutable/chunks/runtime.js',
        '/_app/immutable/nodes/0.aaa.js',
        '/_app/immutable/nodes/1.bbb.js',
        '/_app/immutable/nodes/2.ccc.js',
      ].sort(),
    );
    expect(html).toContain('<link href="/_app/immutable/assets/2.ddd.css" rel="preload" as="style">');
    expect(html.indexOf('nodes/2.ccc.js')).toBeLessThan(html.indexOf('</head>'));
    // A second pass (the build's own passes may run it twice) adds nothing.
    expect(addStartPagePreloads(root, index)).toBe(0);
    expect(readFileSync(index, 'utf8')).toBe(html);
  });

  it('refuses a page without a head rather than writing links into the body', () => {
    const index = build();
    writeFileSync(index, '<html><body></body></html>');
    expect(() => addStartPagePreloads(root, index)).toThrow('has no </head>');
  });
});
