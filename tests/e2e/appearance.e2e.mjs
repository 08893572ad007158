// End to end: the look of a new user's first start (Dark Cyan, design v3,
// Inter), then two presets chosen from the title bar's settings panel. For
// each, the title bar, the backdrop and the text colour the driver reads are
// those the root's theme variables give; the choice and a saved custom theme
// survive a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { keepScreenshot, startKemra } from './harness.mjs';
import { painted } from './pageSteps.mjs';

const binary = process.env.KEMRA_BINARY;
const settingsFile = (xdg) => join(xdg.XDG_DATA_HOME, 'com.kemra.app', '.settings.dat');

// What the root's variables give for the three looks, computed on probe elements in the page.
async function expectedLook() {
  const probe = (css) => {
    const element = document.createElement('div');
    element.style.cssText = `position: absolute; width: 1px; height: 1px; ${css}`;
    document.body.appendChild(element);
    const style = getComputedStyle(element);
    const values = { backgroundColor: style.backgroundColor, backgroundImage: style.backgroundImage, color: style.color };
    element.remove();
    return values;
  };
  return {
    titleBar: probe('background: var(--glass-surface-bg, var(--bg-secondary))').backgroundColor,
    backdrop: probe('background: var(--bg-primary)'),
    text: probe('color: var(--text-primary)').color,
  };
}

// Two frames, so that the screen shows what the page just changed.

async function readLook(app) {
  return {
    titleBar: await app.cssValue('.title-bar', 'background-color'),
    backdrop: {
      backgroundColor: await app.cssValue('.livetv-liquid-glass-bg', 'background-color'),
      backgroundImage: await app.cssValue('.livetv-liquid-glass-bg', 'background-image'),
    },
    text: await app.cssValue('body', 'color'),
  };
}

async function checkLook(app, theme) {
  await app.waitFor(() => app.execute(async (id) => document.documentElement.getAttribute('data-theme') === id, theme), {
    what: `data-theme ${theme}`,
  });
  const expected = await app.execute(expectedLook);
  const seen = await readLook(app);
  assert.equal(seen.titleBar, expected.titleBar, `${theme}: title bar`);
  assert.equal(seen.backdrop.backgroundColor, expected.backdrop.backgroundColor, `${theme}: backdrop colour`);
  assert.equal(seen.backdrop.backgroundImage, expected.backdrop.backgroundImage, `${theme}: backdrop image`);
  assert.equal(seen.text, expected.text, `${theme}: text`);
  // Not the browser's defaults: the variables gave something.
  assert.notEqual(seen.titleBar, 'rgba(0, 0, 0, 0)');
  assert.notEqual(`${seen.backdrop.backgroundColor} ${seen.backdrop.backgroundImage}`, 'rgba(0, 0, 0, 0) none');
  await app.execute(painted);
  return seen;
}

test('a new user sees Dark Cyan in v3 with Inter, and presets chosen from the title bar apply and survive a restart', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  let settings;
  const app = await startKemra({ binary });
  const shots = [];
  const looks = [];
  try {
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))
      && !document.getElementById('boot-splash')), { what: 'the themed first screen' });
    const first = await app.execute(async () => {
      await document.fonts.ready;
      const root = document.documentElement;
      return {
        theme: root.getAttribute('data-theme'),
        design: root.getAttribute('data-ui-version'),
        classes: [...root.classList],
        sheets: [...document.querySelectorAll('link[data-ui-version-css="true"]')].map((link) => link.dataset.sheet),
        inter: [...document.fonts].some((face) => face.family.replace(/["']/g, '') === 'Inter' && face.status === 'loaded'),
        fontFamily: getComputedStyle(document.body).fontFamily,
      };
    });
    assert.equal(first.theme, 'dark-cyan');
    assert.equal(first.design, 'v3');
    assert.ok(first.classes.includes('modern-ui') && first.classes.includes('modern-ui-v3'));
    assert.deepEqual(first.sheets, ['ModernV2', 'ModernV3', 'light-theme-overrides']);
    assert.ok(first.inter, 'the Inter face is loaded');
    assert.match(first.fontFamily, /^"?Inter"?,/);
    looks.push(await checkLook(app, 'dark-cyan'));
    shots.push(await app.screenshot());
    console.log(`first screen kept at ${keepScreenshot('appearance_dark_cyan.png', shots[0])}`);

    await app.click('.title-bar .settings-btn');
    // The panel opens on the sources; the theme is a tab further down.
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel [data-key="theme"]'))), {
      what: 'the settings panel',
    });
    await app.click('.settings-panel [data-key="theme"]');
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.settings-panel [data-theme-id="light"]'))), {
      what: 'the theme tab',
    });
    await app.click('.settings-panel [data-theme-id="light"]');
    looks.push(await checkLook(app, 'light'));
    shots.push(await app.screenshot());
    console.log(`light kept at ${keepScreenshot('appearance_light.png', shots[1])}`);

    await app.click('.settings-panel [data-theme-id="solid-aurora"]');
    looks.push(await checkLook(app, 'solid-aurora'));
    assert.match(looks[2].backdrop.backgroundImage, /^linear-gradient/);
    shots.push(await app.screenshot());
    console.log(`aurora kept at ${keepScreenshot('appearance_aurora.png', shots[2])}`);

    // The custom theme tab: a custom theme saved under a name joins the saved list.
    await app.click('.settings-panel .pill-tab:nth-child(2)');
    await app.execute(async () => {
      const input = document.querySelector('.saved-themes input[type="text"]');
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, 'My Night');
      input.dispatchEvent(new Event('input', { bubbles: true }));
    });
    await app.click('.saved-themes .btn-primary');
    await app.waitFor(() => app.execute(async () => document.querySelector('.saved-theme-name')?.textContent === 'My Night'), {
      what: 'the saved custom theme',
    });
    await app.execute(painted);
    console.log(`custom theme tab kept at ${keepScreenshot('appearance_custom_tab.png', await app.screenshot())}`);
    for (const tab of ['ui', 'optimization']) {
      await app.click(`.settings-panel [data-key="${tab}"]`);
      await app.waitFor(() => app.execute(async (id) => Boolean(document.querySelector(`.settings-panel .${id}-screen`)), tab), {
        what: `the ${tab} tab`,
      });
      await app.execute(painted);
      console.log(`${tab} tab kept at ${keepScreenshot(`appearance_${tab}_tab.png`, await app.screenshot())}`);
      if (tab === 'ui') {
        await app.click('.settings-panel .ui-screen .pill-tab:nth-child(2)');
        await app.execute(painted);
        console.log(`player sub-tab kept at ${keepScreenshot('appearance_ui_player.png', await app.screenshot())}`);
      }
    }

    const titleBars = new Set(looks.map((look) => look.titleBar));
    const backdrops = new Set(looks.map((look) => JSON.stringify(look.backdrop)));
    assert.equal(titleBars.size, 3, 'three different title bars');
    assert.equal(backdrops.size, 3, 'three different backdrops');
    assert.equal(new Set(shots.map((png) => png.toString('base64'))).size, 3, 'three different screens');

    settings = await app.waitFor(() => {
      try {
        const stored = JSON.parse(readFileSync(settingsFile(app.xdg), 'utf8'));
        const saved = stored.settings?.savedCustomThemes ?? [];
        return stored.settings?.theme === 'solid-aurora' && saved.some((entry) => entry.themeName === 'My Night') ? stored : null;
      } catch {
        return null;
      }
    }, { what: 'the theme in the settings file' });
  } finally {
    await app.close();
  }

  const again = await startKemra({
    binary,
    prepare: (xdg) => {
      mkdirSync(join(xdg.XDG_DATA_HOME, 'com.kemra.app'), { recursive: true });
      writeFileSync(settingsFile(xdg), JSON.stringify(settings));
    },
  });
  try {
    await app.waitFor(() => again.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))), {
      what: 'the app root after the restart',
    });
    await checkLook(again, 'solid-aurora');
    const saved = await again.waitFor(() => again.execute(async () => {
      document.querySelector('.title-bar .settings-btn').click();
      await new Promise((resolve) => setTimeout(resolve, 100));
      document.querySelector('.settings-panel [data-key="theme"]')?.click();
      await new Promise((resolve) => setTimeout(resolve, 100));
      document.querySelector('.settings-panel .pill-tab:nth-child(2)')?.click();
      await new Promise((resolve) => setTimeout(resolve, 100));
      return document.querySelector('.saved-theme-name')?.textContent ?? null;
    }), { what: 'the saved custom theme after the restart' });
    assert.equal(saved, 'My Night');
  } finally {
    await again.close();
  }
});
