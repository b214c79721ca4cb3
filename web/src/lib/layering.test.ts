// The layers of the web code: `shared/` is beneath every feature, so it names
// none, and no two features lean on each other through any chain of imports.
// A slip here is easy to make and silent until a change in one feature
// breaks another that only seemed unrelated.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join, relative, resolve, sep } from 'node:path';
import { describe, expect, it } from 'vitest';

const lib = resolve(__dirname);
const features = join(lib, 'features');

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const path = join(dir, entry.name);
    if (entry.isDirectory()) return sources(path);
    return /\.(ts|svelte)$/.test(entry.name) && !/\.test\.ts$/.test(entry.name) ? [path] : [];
  });
}

const IMPORT = /(?:import|export)\s[^'"]*?from\s*['"]([^'"]+)['"]|import\s*\(\s*['"]([^'"]+)['"]\s*\)/g;

/** The files under `lib` that `file` imports, as paths relative to `lib`. */
function importsOf(file: string): string[] {
  const text = readFileSync(file, 'utf8');
  return [...text.matchAll(IMPORT)].flatMap((m) => {
    const source = m[1] ?? m[2];
    if (source.startsWith('$lib/')) return [source.slice('$lib/'.length)];
    if (source.startsWith('.')) return [relative(lib, resolve(dirname(file), source))];
    return [];
  });
}

const featureOf = (path: string) => (path.startsWith(`features${sep}`) || path.startsWith('features/') ? path.split(/[\\/]/)[1] : null);

describe('web layers', () => {
  it('shared code imports no feature', () => {
    const offenders = sources(join(lib, 'shared')).flatMap((file) =>
      importsOf(file)
        .filter((target) => featureOf(target) !== null)
        .map((target) => `${relative(lib, file)} -> ${target}`),
    );
    expect(offenders).toEqual([]);
  });

  it('no chain of imports leads from a feature back to itself', () => {
    const edges = new Map<string, Set<string>>();
    for (const file of sources(features)) {
      const from = featureOf(relative(lib, file))!;
      for (const target of importsOf(file)) {
        const to = featureOf(target);
        if (to !== null && to !== from) {
          if (!edges.has(from)) edges.set(from, new Set());
          edges.get(from)!.add(to);
        }
      }
    }
    const cycles: string[] = [];
    const walk = (start: string, at: string, path: string[]) => {
      for (const next of edges.get(at) ?? []) {
        if (next === start) cycles.push([...path, start].join(' -> '));
        else if (next > start && !path.includes(next)) walk(start, next, [...path, next]);
      }
    };
    for (const start of edges.keys()) walk(start, start, [start]);
    expect(cycles).toEqual([]);
  });
});
