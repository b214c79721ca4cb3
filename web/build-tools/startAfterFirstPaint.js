// The built index.html paints the start page's first screen from its own
// markup (see app.html); the application's code can only replace it. Any
// fetch before that first paint only delays it: every fetch is answered by
// the shell's main thread, which is also the one that puts the paint on the
// screen, and the first answer of a start costs the webview more than the
// document itself. So this pass over index.html leaves the first paint with
// nothing to fetch:
//   - it drops the module preloads, which make the webview fetch and compile
//     the whole module graph before it paints,
//   - it writes the colour scheme's script (theme.js), which must run before
//     the body is drawn, into the head itself,
//   - it takes the application's stylesheets out of the page: the static
//     first screen carries its own styles, and even a sheet marked for print
//     is fetched and read before the page counts as drawn; the start-up
//     script adds them as the router starts, which waits until they have
//     loaded, and
//   - it starts the client router once the first frame is out (or after
//     LIMIT_MS, for a window that gets no frames), instead of at once;
// and puts the hashes of the rewritten start-up script and of the colour
// scheme's script into the page's Content-Security-Policy in place of the
// old one.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

export const LIMIT_MS = 100;
// How long the router waits for a stylesheet that has not loaded: one that
// failed says so to no one, and the application then starts without it.
export const STYLE_LIMIT_MS = 2000;
const MARK = '/* started after the first paint */';
// The script tag of the colour scheme's script, as app.html has it.
const THEME_TAG = '<script src="/theme.js"></script>';

const hash = (text) => `'sha256-${createHash('sha256').update(text).digest('base64')}'`;

/**
 * The page with the changes above; `theme` is the text of theme.js. A page
 * already changed comes back as it is.
 */
export function startAfterFirstPaint(html, theme) {
  const open = html.search(/<script>(?=[^<]*kit\.start\()/);
  if (open < 0) throw new Error('index.html has no start-up script calling kit.start');
  const bodyStart = open + '<script>'.length;
  const bodyEnd = html.indexOf('</script>', bodyStart);
  const body = html.slice(bodyStart, bodyEnd);
  if (body.includes(MARK)) return html;
  const call = body.indexOf('Promise.all(');
  const last = body.lastIndexOf('});');
  if (call < 0 || last < call)
    throw new Error('the start-up script no longer has the expected Promise.all(...).then(...) form');
  const startCall = body.slice(call, last + 3);
  // The modules are asked for beside the stylesheets; only the router's
  // start waits for both.
  const then = startCall.indexOf(']).then(');
  if (then < 0) throw new Error('the start-up script no longer has the expected Promise.all(...).then(...) form');
  const modules = startCall.slice(0, then + 2);
  const startWith = startCall.slice(then + 2);
  const sheet = /<link href="([^"]*)" rel="stylesheet">/g;
  const sheets = [...html.matchAll(sheet)].map((m) => m[1]);
  const deferred =
    `${MARK}\n\t\t\t\t\tlet started = false;\n` +
    `\t\t\t\t\tconst start = () => {\n\t\t\t\t\t\tif (started) return;\n\t\t\t\t\t\tstarted = true;\n` +
    `\t\t\t\t\t\tconst styles = ${JSON.stringify(sheets)}.map((href) => {\n` +
    `\t\t\t\t\t\t\tconst link = document.createElement('link');\n` +
    `\t\t\t\t\t\t\tlink.rel = 'stylesheet';\n` +
    `\t\t\t\t\t\t\tlink.href = href;\n` +
    `\t\t\t\t\t\t\tconst loaded = new Promise((done) => { link.onload = link.onerror = done; setTimeout(done, ${STYLE_LIMIT_MS}); });\n` +
    `\t\t\t\t\t\t\tdocument.head.append(link);\n` +
    `\t\t\t\t\t\t\treturn loaded;\n` +
    `\t\t\t\t\t\t});\n` +
    `\t\t\t\t\t\tconst modules = ${modules};\n` +
    `\t\t\t\t\t\tPromise.all([modules, Promise.all(styles)]).then(([loaded]) => loaded)${startWith}\n\t\t\t\t\t};\n` +
    `\t\t\t\t\trequestAnimationFrame(() => setTimeout(start, 0));\n` +
    `\t\t\t\t\tsetTimeout(start, ${LIMIT_MS});`;
  const newBody = body.slice(0, call) + deferred + body.slice(last + 3);
  let out = html.slice(0, bodyStart) + newBody + html.slice(bodyEnd);

  const oldHash = hash(body);
  if (!out.includes(oldHash)) throw new Error("index.html's Content-Security-Policy does not name its start-up script");
  if (!out.includes(THEME_TAG)) throw new Error('index.html does not load theme.js as app.html does');
  // Text that would end the script element, or start a comment or another
  // script inside it, cannot stand in the page as it is.
  if (typeof theme !== 'string' || /<\/script|<!--|<script/i.test(theme))
    throw new Error('theme.js cannot be written into the page');
  out = out.replace(oldHash, () => `${hash(theme)} ${hash(newBody)}`);
  out = out.replace(THEME_TAG, () => `<script>${theme}</script>`);
  out = out.replace(/[ \t]*<link href="[^"]*" rel="modulepreload">\r?\n?/g, '');
  out = out.replace(/[ \t]*<link href="[^"]*" rel="stylesheet">\r?\n?/g, '');
  return out;
}

/** A Vite plugin that runs the above once the static site is written. */
export function startAfterFirstPaintPlugin() {
  return {
    name: 'nimbrel-start-after-first-paint',
    apply: 'build',
    closeBundle: {
      order: 'post',
      sequential: true,
      handler() {
        const index = join(process.cwd(), 'build', 'index.html');
        // The server-side pass of the build ends before the site exists.
        if (!existsSync(index)) return;
        const theme = readFileSync(join(process.cwd(), 'build', 'theme.js'), 'utf8');
        writeFileSync(index, startAfterFirstPaint(readFileSync(index, 'utf8'), theme));
      },
    },
  };
}
