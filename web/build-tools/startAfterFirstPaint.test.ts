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
const PAGE = `<!doctype html><html lang="en"><head>
    <meta http-equiv="content-security-policy" content="script-src 'self' ${sha(SCRIPT)}">
		<link href="/_app/immutable/entry/start.X.js" rel="modulepreload">
		<link href="/_app/immutable/chunks/Z.js" rel="modulepreload">
		<link href="/_app/immutable/assets/0.css" rel="stylesheet">
</head><body><div style="display: contents"><script>${SCRIPT}</script></div></body></html>`;

const scriptOf = (html: string) => html.slice(html.indexOf('<script>') + 8, html.indexOf('</script>'));

// A stylesheet link as the script sees it: loaded (it has a sheet) or not yet.
type Link = { media: string; sheet: object | null; onload?: () => void; onerror?: () => void };
const link = (loaded: boolean): Link => ({ media: 'print', sheet: loaded ? {} : null });

// Runs the rewritten script with hand-driven frames and timers; `import` is
// the only name changed, since a plain script cannot import in a sandbox.
function run(html: string, links: Link[] = [link(true)]) {
  const frames: Array<() => void> = [];
  const timers: Array<{ at: number; fn: () => void }> = [];
  const starts: unknown[] = [];
  const kit = { start: (app: unknown, element: unknown) => starts.push([app, element]) };
  const context = {
    document: {
      currentScript: { parentElement: 'the element' },
      querySelectorAll: (selector: string) => (selector === 'link[data-after-paint]' ? links : []),
    },
    requestAnimationFrame: (fn: () => void) => frames.push(fn),
    setTimeout: (fn: () => void, at: number) => timers.push({ at, fn }),
    load: (url: string) => Promise.resolve(url.includes('start.') ? kit : 'the app'),
  };
  runInNewContext(scriptOf(html).replaceAll('import(', 'load('), context);
  const settle = () => new Promise((r) => setImmediate(r));
  return {
    starts,
    async frame() {
      frames.splice(0).forEach((f) => f());
      timers.filter((t) => t.at === 0).forEach((t) => t.fn());
      await settle();
    },
    async limit(at = LIMIT_MS) {
      timers.filter((t) => t.at === at).forEach((t) => t.fn());
      await settle();
    },
  };
}

describe('startAfterFirstPaint', () => {
  it('drops the module preloads, keeps the styles off the first paint, and names the new script in the policy', () => {
    const html = startAfterFirstPaint(PAGE);
    expect(html).not.toContain('modulepreload');
    expect(html).toContain('<link href="/_app/immutable/assets/0.css" rel="stylesheet" media="print" data-after-paint>');
    expect(html).not.toContain('rel="stylesheet">');
    expect(html).toContain(`script-src 'self' ${sha(scriptOf(html))}"`);
    expect(html).not.toContain(sha(SCRIPT));
    // The build may run the pass twice: the second changes nothing.
    expect(startAfterFirstPaint(html)).toBe(html);
  });

  it('starts the router once, after the first frame or at the limit when no frame comes', async () => {
    const html = startAfterFirstPaint(PAGE);
    const painted = run(html);
    await Promise.resolve();
    expect(painted.starts).toEqual([]);
    await painted.frame();
    expect(painted.starts).toEqual([['the app', 'the element']]);
    await painted.limit();
    expect(painted.starts).toHaveLength(1);

    const hidden = run(html);
    await hidden.limit();
    expect(hidden.starts).toEqual([['the app', 'the element']]);
    await hidden.frame();
    expect(hidden.starts).toHaveLength(1);
  });

  it("turns the styles on as the router starts, and starts it once they have loaded, or failed, or at their limit", async () => {
    const html = startAfterFirstPaint(PAGE);
    const [loaded, loading, failing, silent] = [link(true), link(false), link(false), link(false)];
    const page = run(html, [loaded, loading, failing, silent]);
    await page.frame();
    expect([loaded, loading, failing, silent].map((l) => l.media)).toEqual(['all', 'all', 'all', 'all']);
    expect(page.starts).toEqual([]);
    loading.onload!();
    failing.onerror!();
    await page.frame();
    expect(page.starts).toEqual([]);
    await page.limit(STYLE_LIMIT_MS);
    expect(page.starts).toEqual([['the app', 'the element']]);

    // A sheet that loads after the frame starts the router as it comes.
    const late = link(false);
    const styled = run(html, [link(true), late]);
    await styled.frame();
    expect(styled.starts).toEqual([]);
    late.onload!();
    await styled.frame();
    expect(styled.starts).toEqual([['the app', 'the element']]);
  });

  it('refuses a page it cannot rewrite safely', () => {
    expect(() => startAfterFirstPaint('<html><head></head><body></body></html>')).toThrow('kit.start');
    const otherForm = PAGE.replace('Promise.all(', 'Promise.any(').replace(sha(SCRIPT), sha(SCRIPT.replace('Promise.all(', 'Promise.any(')));
    expect(() => startAfterFirstPaint(otherForm)).toThrow('Promise.all');
    const unnamed = PAGE.replace(sha(SCRIPT), "'sha256-other='");
    expect(() => startAfterFirstPaint(unnamed)).toThrow('Content-Security-Policy');
  });
});
