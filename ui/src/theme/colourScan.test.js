// @vitest-environment node
// Views style themselves only through the theme's variables: a colour written
// anywhere in the page's CSS or JSX styles outside the theme's sheets is an
// error, except as the fall-back of a var().
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { describe, expect, it } from 'vitest';

const SRC = join(import.meta.dirname, '..');
const ALLOWED = [join(SRC, 'theme', 'styles')];
const COLOUR = /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?)\(/gi;

function files(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) return ALLOWED.includes(path) ? [] : files(path);
    return /\.(css|jsx)$/.test(entry.name) && !/\.test\.jsx$/.test(entry.name) ? [path] : [];
  });
}

/** The text with every var(...) fall-back blanked (same length, so lines stay put). */
export function withoutFallbacks(text) {
  let out = '';
  let i = 0;
  while (i < text.length) {
    const at = text.indexOf('var(', i);
    if (at < 0) return out + text.slice(i);
    out += text.slice(i, at);
    let depth = 0;
    let end = at + 3;
    for (; end < text.length; end += 1) {
      if (text[end] === '(') depth += 1;
      else if (text[end] === ')' && --depth === 0) break;
    }
    out += text.slice(at, end + 1).replace(/[^\n]/g, ' ');
    i = end + 1;
  }
  return out;
}

// The parts of a JSX file that are styles: style={{ ... }} objects.
function jsxStyles(text) {
  let out = text.replace(/[^\n]/g, ' ');
  for (const match of text.matchAll(/style=\{\{[\s\S]*?\}\}/g)) {
    out = out.slice(0, match.index) + match[0] + out.slice(match.index + match[0].length);
  }
  return out;
}

export function colourFindings(path, text) {
  const scanned = withoutFallbacks(path.endsWith('.jsx') ? jsxStyles(text) : text.replace(/\/\*[\s\S]*?\*\//g, (c) => c.replace(/[^\n]/g, ' ')));
  return scanned.split('\n').flatMap((line, index) => (line.match(COLOUR) ? [`${relative(SRC, path)}:${index + 1}: ${text.split('\n')[index].trim()}`] : []));
}

describe('colour values outside the theme', () => {
  it('finds colours but not var() fall-backs, naming the line', () => {
    const css = '.a {\n  color: var(--text-primary, #fff);\n  box-shadow: 0 0 4px var(--x, rgba(0, 0, 0, 0.5));\n  background: #123456;\n}';
    expect(colourFindings(join(SRC, 'x.css'), css)).toEqual(['x.css:4: background: #123456;']);
    const jsx = 'const a = "#ffffff";\n<div style={{ color: "rgb(1, 2, 3)" }} />';
    expect(colourFindings(join(SRC, 'x.jsx'), jsx)).toEqual(['x.jsx:2: <div style={{ color: "rgb(1, 2, 3)" }} />']);
  });

  it('leaves none in the page outside the theme sheets', () => {
    const findings = files(SRC).flatMap((path) => colourFindings(path, readFileSync(path, 'utf8')));
    expect(findings).toEqual([]);
  });
});
