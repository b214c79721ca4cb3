import { createHash } from 'node:crypto';
import { runInNewContext } from 'node:vm';
import { describe, expect, it } from 'vitest';
import { LIMIT_MS, STYLE_LIMIT_MS, startAfterFirstPaint } from './startAfterFirstPaint.js';

// The start-up script as SvelteKit writes it into index.html.
const SCRIPT = `
				{
					__sveltekit_abc = {
						base: ""
					};

					const element = document.currentScript.parentElement;

					Promise.all([
						import("/_app/immutable/entry/start.X.js"),
						import("/_app/immutable/entry/app.Y.js")
					]).then(([kit, app]) => {
						kit.start(app, element);
					});
				}
			`;
const sha = (text: string) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;
// theme.js, as the pass is handed it.
// A `$` in it must come through as it is (a replacement pattern would not).
const THEME = "(function () { var $1 = '$&'; document.documentElement.classList.toggle('dark', !!$1); })();\n";
const PAGE = `<!doctype html><html lang="en"><head>
    <script src="/theme.js"></script>
    <meta http-equiv="content-security-policy" content="script-src 'self' ${sha(SCRIPT)}">
		<link href="/_app/immutable/entry/start.X.js" rel="modulepreload">
		<link href="/_app/immutable/chunks/Z.js" rel="modulepreload">
		<link href="/_app/immutable/assets/0.css" rel="stylesheet">
		<link href="/_app/immutable/assets/1.css" rel="stylesheet">
</head><body><div style="display: contents"><script>${SCRIPT}</script></div></body></html>`;

// The inline scripts of a page, in order.
const scriptsOf = (html: string) => [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
// The start-up script: the one that starts the router.
const scriptOf = (html: string) => scriptsOf(html).find((s) => s.includes('kit.start'))!;

// A stylesheet link the script makes, as the page's head receives it.
type Link = { rel?: string; href?: string; onload?: () => void; onerror?: () => void };

// Runs the rewritten script with hand-driven frames and timers; `import` is
// the only name changed, since a plain script cannot import in a sandbox.
function run(html: string) {
  const frames: Array<() => void> = [];
  const timers: Array<{ at: number; fn: () => void }> = [];
  const starts: unknown[] = [];
  const links: Link[] = [];
  const imports: string[] = [];
  const kit = { start: (app: unknown, element: unknown) => starts.push([app, element]) };
  const context = {
    document: {
      currentScript: { parentElement: 'the element' },
      createElement: (tag: string) => {
        if (tag !== 'link') throw new Error(`unexpected element ${tag}`);
        return {};
      },
      head: { append: (l: Link) => links.push(l) },
    },
    requestAnimationFrame: (fn: () => void) => frames.push(fn),
    setTimeout: (fn: () => void, at: number) => timers.push({ at, fn }),
    load: (url: string) => {
      imports.push(url);
      return Promise.resolve(url.includes('start.') ? kit : 'the app');
    },
  };
  runInNewContext(scriptOf(html).replaceAll('import(', 'load('), context);
  const settle = () => new Promise((r) => setImmediate(r));
  return {
    starts,
    links,
    imports,
    async frame() {
      frames.splice(0).forEach((f) => f());
      timers.filter((t) => t.at === 0).forEach((t) => t.fn());
      await settle();
    },
    // Every stylesheet made so far loads.
    async sheetsLoad() {
      links.forEach((l) => l.onload!());
      await settle();
    },
    async limit(at = LIMIT_MS) {
      timers.filter((t) => t.at === at).forEach((t) => t.fn());
      await settle();
    },
  };
}

describe('startAfterFirstPaint', () => {
  it('leaves the first paint nothing to fetch, and names both inline scripts in the policy', () => {
    const html = startAfterFirstPaint(PAGE, THEME);
    expect(html).not.toContain('modulepreload');
    expect(html).not.toContain('<link');
    expect(html).not.toContain('theme.js');
    // The colour scheme's script runs where its tag was, before the body.
    expect(scriptsOf(html)[0]).toBe(THEME);
    expect(html.indexOf(`<script>${THEME}</script>`)).toBeLessThan(html.indexOf('<body>'));
    expect(html).toContain(`script-src 'self' ${sha(THEME)} ${sha(scriptOf(html))}"`);
    expect(html).not.toContain(sha(SCRIPT));
    // The build may run the pass twice: the second changes nothing.
    expect(startAfterFirstPaint(html, THEME)).toBe(html);
  });

  it('starts the router once, after the first frame or at the limit when no frame comes', async () => {
    const html = startAfterFirstPaint(PAGE, THEME);
    const painted = run(html);
    await Promise.resolve();
    expect(painted.starts).toEqual([]);
    await painted.frame();
    await painted.sheetsLoad();
    expect(painted.starts).toEqual([['the app', 'the element']]);
    await painted.limit();
    expect(painted.starts).toHaveLength(1);
    expect(painted.links).toHaveLength(2);

    const hidden = run(html);
    await hidden.limit();
    await hidden.sheetsLoad();
    expect(hidden.starts).toEqual([['the app', 'the element']]);
    await hidden.frame();
    expect(hidden.starts).toHaveLength(1);
    expect(hidden.links).toHaveLength(2);
  });

  it('adds the stylesheets as the router starts, and starts it once they have loaded, or failed, or at their limit', async () => {
    const html = startAfterFirstPaint(PAGE, THEME);
    const page = run(html);
    await Promise.resolve();
    expect(page.links).toEqual([]);
    await page.frame();
    expect(page.links.map((l) => [l.rel, l.href])).toEqual([
      ['stylesheet', '/_app/immutable/assets/0.css'],
      ['stylesheet', '/_app/immutable/assets/1.css'],
    ]);
    // The modules are asked for at once, beside the sheets.
    expect(page.imports).toEqual(['/_app/immutable/entry/start.X.js', '/_app/immutable/entry/app.Y.js']);
    expect(page.starts).toEqual([]);
    const [loading, failing] = page.links;
    loading.onload!();
    await page.frame();
    expect(page.starts).toEqual([]);
    failing.onerror!();
    await page.frame();
    expect(page.starts).toEqual([['the app', 'the element']]);

    // A sheet that never answers holds the router only to its limit.
    const silent = run(html);
    await silent.frame();
    silent.links[0].onload!();
    await silent.frame();
    expect(silent.starts).toEqual([]);
    await silent.limit(STYLE_LIMIT_MS);
    expect(silent.starts).toEqual([['the app', 'the element']]);
  });

  it('refuses a page it cannot rewrite safely', () => {
    expect(() => startAfterFirstPaint('<html><head></head><body></body></html>', THEME)).toThrow('kit.start');
    const otherForm = PAGE.replace('Promise.all(', 'Promise.any(').replace(sha(SCRIPT), sha(SCRIPT.replace('Promise.all(', 'Promise.any(')));
    expect(() => startAfterFirstPaint(otherForm, THEME)).toThrow('Promise.all');
    const unnamed = PAGE.replace(sha(SCRIPT), "'sha256-other='");
    expect(() => startAfterFirstPaint(unnamed, THEME)).toThrow('Content-Security-Policy');
    expect(() => startAfterFirstPaint(PAGE.replace('<script src="/theme.js"></script>', ''), THEME)).toThrow('theme.js');
    for (const text of ['document.write("</SCRIPT><script>x()")', 'var a = "<!--";', 'var a = "<script>";'])
      expect(() => startAfterFirstPaint(PAGE, text)).toThrow('theme.js');
  });
});
