// The built index.html names the code of the frame for the browser to fetch
// with the page, but not the code of the start page (the route "/") or of
// the root error page, which the client router always loads: those only
// start loading once the router runs, a second round of fetches before the
// first screen. This adds them to index.html as module preloads, so that the
// webview fetches and compiles them with the rest.
import { readFileSync, writeFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';

const GENERATED = '.svelte-kit/generated/client-optimized/nodes';
const MANIFEST = '.svelte-kit/output/client/.vite/manifest.json';

/** The manifest keys of the nodes for the root error page and for "/". */
function startNodes(root) {
  const wanted = ['src/routes/+page.svelte', 'src/routes/+error.svelte'];
  const keys = [];
  for (const source of wanted) {
    for (let n = 0; existsSync(join(root, GENERATED, `${n}.js`)); n += 1) {
      const text = readFileSync(join(root, GENERATED, `${n}.js`), 'utf8');
      if (text.includes(`/${source}"`)) keys.push(`${GENERATED}/${n}.js`);
    }
  }
  // SvelteKit's default error page has no source file of ours: node 1.
  if (!keys.some((k) => k.endsWith('/1.js'))) keys.push(`${GENERATED}/1.js`);
  return keys;
}

/** Every file the given entries import, themselves included, in load order. */
function closure(manifest, keys) {
  const seen = new Set();
  const files = [];
  const styles = [];
  const visit = (key) => {
    if (seen.has(key) || !manifest[key]) return;
    seen.add(key);
    for (const dep of manifest[key].imports ?? []) visit(dep);
    files.push(manifest[key].file);
    for (const css of manifest[key].css ?? []) styles.push(css);
  };
  keys.forEach(visit);
  return { files, styles };
}

export function addStartPagePreloads(root, indexPath) {
  const manifest = JSON.parse(readFileSync(join(root, MANIFEST), 'utf8'));
  const { files, styles } = closure(manifest, startNodes(root));
  let html = readFileSync(indexPath, 'utf8');
  const links = [];
  for (const file of files)
    if (!html.includes(`/${file}"`)) links.push(`<link href="/${file}" rel="modulepreload">`);
  for (const css of styles)
    if (!html.includes(`/${css}"`)) links.push(`<link href="/${css}" rel="preload" as="style">`);
  if (links.length === 0) return 0;
  const at = html.indexOf('</head>');
  if (at < 0) throw new Error(`${indexPath} has no </head>`);
  html = html.slice(0, at) + '\t\t' + links.join('\n\t\t') + '\n' + html.slice(at);
  writeFileSync(indexPath, html);
  return links.length;
}

/** A Vite plugin that runs the above once the static site is written. */
export function preloadStartPage() {
  return {
    name: 'nimbrel-preload-start-page',
    apply: 'build',
    closeBundle: {
      order: 'post',
      sequential: true,
      handler() {
        const index = join(process.cwd(), 'build', 'index.html');
        // The server-side pass of the build ends before the site exists.
        if (!existsSync(index) || !existsSync(join(process.cwd(), MANIFEST))) return;
        addStartPagePreloads(process.cwd(), index);
      },
    },
  };
}
