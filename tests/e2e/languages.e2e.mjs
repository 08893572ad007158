// End to end: the interface in other languages. The language is picked in the
// settings panel's header, as a user does; the panel, the TV guide and the home
// screen then show that language's texts, with no text of the English
// dictionaries left where the language has its own; a screenshot of the panel
// and of the guide is kept for each.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { keepScreenshot, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { startMediaServer } from '../fakes/media_server.mjs';
import { NEWS_TITLES, SPORT_TITLES, seedGuide } from './guide_seed.mjs';
import { openSettingsTab } from './settingsPanel.mjs';
import { painted, storedSettings } from './pageSteps.mjs';
import { flatten } from '../../ui/src/i18n/parity.js';

const binary = process.env.KEMRA_BINARY;
const LOCALES = join(import.meta.dirname, '..', '..', 'ui', 'src', 'i18n', 'locales');
const ESCAPE = '\uE00C';
const SHOWN = ['de', 'ar', 'ru', 'fa', 'zh-CN', 'hi'];

function dictionaries(language) {
  const folder = join(LOCALES, language);
  return new Map(readdirSync(folder).flatMap((file) =>
    flatten(JSON.parse(readFileSync(join(folder, file), 'utf8'))).map(([key, text]) => [`${file}:${key}`, text])));
}

const english = dictionaries('en');
const kept = JSON.parse(readFileSync(join(LOCALES, '..', 'sameAsEnglish.json'), 'utf8'));
const seeded = new Set(['Loopback TV', 'Loopback News', 'Loopback Sport', ...NEWS_TITLES, ...SPORT_TITLES]);

/** The shown texts that are an English dictionary text which `language` translates otherwise, and never its own. */
function englishLeftovers(language, texts) {
  const theirs = dictionaries(language);
  const own = new Set(theirs.values());
  const allowed = new Set([...(kept.everywhere ?? []), ...(kept[language] ?? [])]);
  const translatedAway = new Set();
  for (const [key, text] of english) if (theirs.get(key) !== text) translatedAway.add(text);
  // A single letter (the guide's letter jumper) is no word of any language.
  return texts.filter((text) => text.length > 1 && translatedAway.has(text) && !own.has(text) && !allowed.has(text) && !seeded.has(text));
}

/** Every text node's trimmed text that is drawn on screen. */
function shownTexts() {
  const texts = new Set();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.replace(/[\u2068\u2069]/g, '').trim();
    const parent = node.parentElement;
    if (!text || !parent || parent.closest('script, style, option')) continue;
    const box = parent.getBoundingClientRect();
    if (box.width > 0 && box.height > 0 && getComputedStyle(parent).visibility !== 'hidden') texts.add(text);
  }
  return Promise.resolve([...texts]);
}

test('the settings panel and the guide speak the language picked in the panel', { timeout: 420_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const media = await startMediaServer({ clips: ['news', 'sport'], seconds: 120 });
  const app = await startKemra({
    binary,
    prepare: withSettingsFile({
      // No refresh at start: the loopback source has no playlist, and its failure notice would cover the screens.
      settings: { epgRefreshHours: 0, vodRefreshHours: 0 },
      sources: [{ id: 'e2e-src', name: 'Loopback TV', type: 'm3u', url: media.url, enabled: true }],
    }),
  });
  try {
    await waitForLibrarySchema(app);
    await seedGuide(app, media);

    for (const language of SHOWN) {
      const title = dictionaries(language).get('settings.json:title');
      await openSettingsTab(app, 'ui');
      await app.execute(async (code) => {
        const select = document.querySelector('.settings-language select');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, code);
        select.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
      }, language);
      await app.waitFor(() => app.execute(async (wanted) => document.documentElement.lang === wanted[0]
        && document.documentElement.dir === 'ltr'
        && document.querySelector('.settings-header h2')?.textContent === wanted[1], [language, title]), {
        what: `the settings panel in ${language}`,
      });
      assert.deepEqual(englishLeftovers(language, await app.execute(shownTexts)), [], `English left in the ${language} settings panel`);
      await app.execute(painted);
      keepScreenshot(`languages-settings-${language}.png`, await app.screenshot());

      await app.pressKey(ESCAPE);
      await app.waitFor(() => app.execute(async () => !document.querySelector('.settings-panel')), { what: 'the panel closed' });
      await app.pressKey('g');
      await app.waitFor(() => app.execute(async () => document.querySelectorAll('.program-block.current').length === 2), {
        what: `the guide in ${language}`, timeoutMs: 30_000,
      });
      assert.deepEqual(englishLeftovers(language, await app.execute(shownTexts)), [], `English left in the ${language} guide`);
      await app.execute(painted);
      keepScreenshot(`languages-guide-${language}.png`, await app.screenshot());
      await app.pressKey(ESCAPE);
      await app.waitFor(() => app.execute(async () => !document.querySelector('.guide-channel-row')), { what: 'the guide closed' });
      assert.deepEqual(englishLeftovers(language, await app.execute(shownTexts)), [], `English left on the ${language} home screen`);
    }
    await app.waitFor(() => storedSettings(app.xdg).language === SHOWN.at(-1), { what: 'the last language stored' });
  } finally {
    await app.close();
    await media.close();
  }
});
