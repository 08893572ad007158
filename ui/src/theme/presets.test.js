// @vitest-environment node
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import { PRESETS, THEME_VARIABLES, themeSheetText } from './styles/presetRules.js';

const english = JSON.parse(readFileSync(join(import.meta.dirname, '..', 'i18n', 'locales', 'en', 'settings.json'), 'utf8'));
const sheet = readFileSync(join(import.meta.dirname, 'styles', 'themes.css'), 'utf8');

function ruleBody(id) {
  const at = sheet.indexOf(`[data-theme="${id}"] {`);
  return at < 0 ? null : sheet.slice(at, sheet.indexOf('}', at));
}

describe('preset themes', () => {
  it('are the 83 presets of four families with their telling rows', () => {
    expect(PRESETS).toHaveLength(83);
    expect(new Set(PRESETS.map((p) => p.id)).size).toBe(83);
    const byId = Object.fromEntries(PRESETS.map((p) => [p.id, p]));
    expect(byId['dark-cyan']).toMatchObject({ preview: '#00d4ff' });
    expect(byId['glass-ocean']).toMatchObject({ preview: '#0a1628' });
    expect(byId['solid-aurora'].gradient)
      .toBe('linear-gradient(135deg, #0d2818 0%, #164a40 25%, #1a5c5c 50%, #1a4a6b 75%, #1a2a5c 100%)');
    for (const preset of PRESETS.filter((p) => p.id.startsWith('solid-'))) {
      const stops = preset.gradient.match(/#[0-9a-f]{6}/g);
      expect(stops.length, preset.id).toBeGreaterThanOrEqual(5);
      expect(stops.length, preset.id).toBeLessThanOrEqual(8);
    }
  });

  it('each have a name and a description in the English dictionary, and nothing else is there', () => {
    const texts = english.theme.presets;
    expect(Object.keys(texts).sort()).toEqual(PRESETS.map((p) => p.id).sort());
    expect(texts['dark-cyan']).toEqual({ name: 'Dark Cyan', description: 'Neon cyan on black' });
    for (const [id, { name, description }] of Object.entries(texts)) expect(Boolean(name && description), id).toBe(true);
  });

  it('each have a data-theme rule setting the 23 theme variables', () => {
    for (const { id } of PRESETS) {
      const body = ruleBody(id);
      expect(body, id).not.toBeNull();
      for (const name of THEME_VARIABLES) expect(body, `${id} ${name}`).toMatch(new RegExp(`\\n  ${name}: [^;]+;`));
    }
    expect(ruleBody('dark-crimson')).toContain('--status-live');
    expect(ruleBody('light')).toContain('--status-danger-text');
  });

  it('are written to themes.css as the rows say (npm run themes)', () => {
    expect(sheet).toBe(themeSheetText());
  });
});
