// End to end: the TV focus in the real program. The keyboard, bound as a
// controller, moves the focus across the title bar, opens a view and goes
// back; a paired phone's "nav" message moves it too; layouts the test inserts into the page check the focus walk in the
// real web view (grids, virtual lists, dialogs, restore after a view switch);
// two errors through the page's toast seam show as one merged toast.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keepScreenshot, startKemra, waitForLibrarySchema, withSettingsFile } from './harness.mjs';
import { openSocket } from './ws_client.mjs';

const binary = process.env.KEMRA_BINARY;
const KEY = { enter: '\uE007', escape: '\uE00C', arrowLeft: '\uE012', arrowRight: '\uE014' };

const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// A screenshot shows the last painted frame: wait until the page has painted twice more.
const painted = (app) => app.execute(async () => {
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  return true;
});

const focusedInfo = (app) => app.execute(async () => {
  const el = document.querySelector('.tv-focused');
  return el ? {
    view: el.dataset.view ?? null, index: el.dataset.index ?? null, id: el.dataset.id ?? null, inToolbar: Boolean(el.closest('.vod-browse__toolbar')),
  } : null;
});

// A grid layer of `count` cards five to a row inside a scroller; `dialog` makes it an overlay.
async function insertGrid(app, { count = 15, dialog = true, rendered = null } = {}) {
  await app.execute(async (options) => {
    document.querySelector('#e2e-nav')?.remove();
    if (window.__e2eOnScrollTo) window.removeEventListener('kemra:spatial-scroll-to-index', window.__e2eOnScrollTo);
    const layer = document.createElement('div');
    layer.id = 'e2e-nav';
    if (options.dialog) layer.setAttribute('role', 'dialog');
    layer.className = options.dialog ? 'e2e-nav-dialog' : 'vod-browse';
    layer.style.cssText = 'position:fixed;inset:60px 40px 40px 40px;z-index:5000;display:flex;flex-direction:column;gap:16px;'
      + 'padding:20px;border-radius:16px;background:var(--bg-secondary);border:1px solid var(--surface-border)';
    const toolbar = document.createElement('div');
    toolbar.className = 'vod-browse__toolbar';
    toolbar.style.cssText = 'display:flex;gap:8px';
    for (const label of ['Filter', 'Sort']) {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.dataset.id = `toolbar-${label}`;
      toolbar.append(button);
    }
    const close = document.createElement('button');
    close.type = 'button';
    close.className = 'modal-close';
    close.textContent = 'Close';
    close.addEventListener('click', () => layer.remove());
    toolbar.append(close);
    const input = document.createElement('input');
    input.placeholder = 'Search';
    toolbar.append(input);
    const scroller = document.createElement('div');
    scroller.className = 'vod-browse__grid-scroll';
    // Every row keeps its height whether or not its cards are drawn, as in a virtual grid.
    scroller.style.cssText = 'flex:1;overflow-y:auto;display:grid;grid-template-columns:repeat(5, 160px);'
      + `grid-template-rows:repeat(${Math.ceil(options.count / 5)}, 120px);gap:16px;padding:8px`;
    const card = (i) => {
      const el = document.createElement('div');
      el.className = 'media-card';
      el.dataset.index = String(i);
      el.dataset.id = `card-${i}`;
      el.textContent = `Card ${i}`;
      el.style.cssText = 'display:flex;align-items:center;justify-content:center;border-radius:10px;background:var(--surface-color);'
        + `color:var(--text-primary);grid-row:${Math.floor(i / 5) + 1};grid-column:${(i % 5) + 1}`;
      return el;
    };
    const first = options.rendered ?? options.count;
    for (let i = 0; i < first; i += 1) scroller.append(card(i));
    // A virtual grid: asked for an index, it renders the missing cards a few frames later.
    window.__e2eRenderAll = () => {
      for (let i = first; i < options.count; i += 1) if (!scroller.querySelector(`[data-index="${i}"]`)) scroller.append(card(i));
    };
    window.__e2eScrollRequests = [];
    window.__e2eOnScrollTo = (event) => {
      window.__e2eScrollRequests.push(event.detail);
      let frames = 3;
      const later = () => {
        frames -= 1;
        if (frames > 0) requestAnimationFrame(later);
        else window.__e2eRenderAll();
      };
      requestAnimationFrame(later);
    };
    window.addEventListener('kemra:spatial-scroll-to-index', window.__e2eOnScrollTo);
    layer.append(toolbar, scroller);
    document.body.append(layer);
    return true;
  }, { count, dialog, rendered });
}

const removeGrid = (app) => app.execute(async () => {
  document.querySelector('#e2e-nav')?.remove();
  window.removeEventListener('kemra:spatial-scroll-to-index', window.__e2eOnScrollTo);
  return true;
});

const nav = (app, command) => app.execute(async (cmd) => (await window.__kemraAutomation.navigation()).spatialNavigate(cmd), command);
const focusCard = (app, index) => app.execute(async (i) => {
  const { focusElement } = await window.__kemraAutomation.navigation();
  focusElement(document.querySelector(`#e2e-nav .media-card[data-index="${i}"]`));
  return true;
}, index);

test('the TV focus in the real program', { timeout: 240_000 }, async () => {
  assert.ok(binary, 'KEMRA_BINARY must name the kemra executable');
  const app = await startKemra({
    binary,
    // Background listening, so the keys count whether or not the test display gives the window the focus.
    prepare: withSettingsFile({ settings: { keyboardControllerEnabled: true, controllerBackgroundListening: true } }),
  });
  try {
    await waitForLibrarySchema(app, { appRoot: true });
    await app.waitFor(() => app.execute(async () => Boolean(document.querySelector('.app .title-bar.visible'))), { what: 'the title bar' });
    // The arrows count once the settings file, which turns the keyboard controller on, has reached the page.
    await app.waitFor(() => app.execute(async () => {
      const { useSettingsStore } = await window.__kemraAutomation.settings();
      return useSettingsStore.getState().keyboardControllerEnabled === true;
    }), { what: 'the keyboard controller setting' });

    // Arrow keys move the ring across the title bar; Enter opens the view; Escape goes back.
    await app.pressKey(KEY.arrowRight);
    const trail = [await app.waitFor(() => focusedInfo(app), { what: 'the first focus' })];
    // Left along the bar to its first view button, then one step right.
    // Presses come 100 ms apart: the same action twice within 60 ms runs once.
    for (let i = 0; i < 20 && trail.at(-1)?.view !== 'guide'; i += 1) {
      await pause(100);
      await app.pressKey(KEY.arrowLeft);
      trail.push(await focusedInfo(app));
    }
    assert.equal(trail.at(-1)?.view, 'guide', `the arrows reach the Live TV button: ${JSON.stringify(trail)}`);
    await pause(100);
    await app.pressKey(KEY.arrowRight);
    await app.waitFor(async () => (await focusedInfo(app))?.view === 'movies', { what: 'the focus on Movies' });
    assert.ok(await app.execute(async () => document.body.classList.contains('tv-nav-active')));
    assert.equal(await app.execute(async () => window.__kemraAutomation.appRoot.state().activeView), 'none',
      'walking the bar opens nothing (the search box, which would open the guide, takes no TV focus)');
    await pause(400);
    await painted(app);
    keepScreenshot('navigation_title_bar_focus.png', await app.screenshot());
    await app.pressKey(KEY.enter);
    await app.waitFor(() => app.execute(async () => window.__kemraAutomation.appRoot.state().activeView === 'movies'), { what: 'Movies open' });
    await app.pressKey(KEY.escape);
    await app.waitFor(() => app.execute(async () => window.__kemraAutomation.appRoot.state().activeView === 'none'), { what: 'back to the video' });

    // A phone paired through the phone-remote server moves the focus with a "nav" message.
    const remote = await app.execute(async () => {
      const post = (cmd, args = {}) => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd, args })).then(JSON.parse);
      await post('web_serve_start', { port: 0 });
      return post('web_serve_status');
    });
    const phone = await openSocket(remote.port, `/api/remote?token=${remote.token}`);
    try {
      const before = await focusedInfo(app);
      phone.send(JSON.stringify({ action: 'nav', key: 'left' }));
      await app.waitFor(async () => {
        const now = await focusedInfo(app);
        return now && now.view !== before?.view ? now : null;
      }, { what: 'the phone moving the focus' });
      assert.equal((await focusedInfo(app)).view, 'guide', 'left from Movies is Live TV');
      assert.equal(await app.execute(async () => window.__kemraLastNavSource), 'remote');
    } finally {
      phone.close();
      await app.execute(async () => window.webkit.messageHandlers.kemra.postMessage(JSON.stringify({ cmd: 'web_serve_stop', args: {} })));
    }

    // Enter above moves the focus into a dialog its click opens for up to 300 ms
    // (five checks 60 ms apart); the layers inserted below must come after that.
    await pause(600);

    // Five cards a row: down from index 3 lands on 8.
    await insertGrid(app);
    await focusCard(app, 3);
    assert.equal(await nav(app, 'down'), true);
    assert.equal((await focusedInfo(app)).index, '8');
    await pause(400);
    await painted(app);
    keepScreenshot('navigation_grid_focus.png', await app.screenshot());

    // Index 8 not rendered yet: the grid is asked for it, moves wait, the focus lands within 20 frames.
    await insertGrid(app, { rendered: 5 });
    await focusCard(app, 3);
    // Both moves in one script: between two round trips the card could already have rendered.
    assert.deepEqual(await app.execute(async () => {
      const { spatialNavigate } = await window.__kemraAutomation.navigation();
      return [spatialNavigate('down'), spatialNavigate('right')];
    }), [true, true], 'a move while waiting is taken and ignored');
    await app.waitFor(async () => (await focusedInfo(app))?.index === '8', { what: 'the focus on the late card', timeoutMs: 5_000 });
    assert.deepEqual(await app.execute(async () => window.__e2eScrollRequests), [{ surface: 'vod-grid', index: 8 }]);

    // Up from the first row (index below 0) searches generally and reaches the toolbar.
    await insertGrid(app);
    await focusCard(app, 1);
    await nav(app, 'up');
    assert.equal((await focusedInfo(app)).inToolbar, true);
    assert.deepEqual(await app.execute(async () => window.__e2eScrollRequests), []);

    // Back: first leaves the field, then closes the dialog, then asks the app root to go back.
    await app.execute(async () => {
      window.__e2eViews = [];
      window.__e2eOnView = (event) => window.__e2eViews.push(event.detail?.view);
      window.addEventListener('kemra:navigate-view', window.__e2eOnView);
      document.querySelector('#e2e-nav input').focus();
      return true;
    });
    await nav(app, 'back');
    assert.deepEqual(await app.execute(async () => [document.activeElement?.tagName, Boolean(document.querySelector('#e2e-nav'))]), ['BODY', true]);
    await nav(app, 'back');
    assert.equal(await app.execute(async () => Boolean(document.querySelector('#e2e-nav'))), false, 'the dialog closed');
    await nav(app, 'back');
    assert.deepEqual(await app.execute(async () => {
      window.removeEventListener('kemra:navigate-view', window.__e2eOnView);
      return window.__e2eViews;
    }), ['back']);

    // A zero-pixel mouse move keeps TV mode; a real move leaves it.
    await app.moveMouse(300, 300);
    await insertGrid(app);
    await focusCard(app, 0);
    await app.moveMouse(300, 300);
    assert.equal(await app.execute(async () => document.body.classList.contains('tv-nav-active')), true);
    await app.moveMouse(340, 320);
    assert.deepEqual(await app.execute(async () => [document.body.classList.contains('tv-nav-active'), Boolean(document.querySelector('.tv-focused'))]), [false, false]);
    await removeGrid(app);

    // Restore after a view switch: the saved card returns once the list has scrolled back and rendered it.
    await insertGrid(app, { count: 60, dialog: false });
    await focusCard(app, 57);
    const saved = await app.execute(async () => document.querySelector('#e2e-nav .vod-browse__grid-scroll').scrollTop);
    assert.ok(saved > 40, `the focused card scrolled its grid (${saved})`);
    await insertGrid(app, { count: 60, dialog: false, rendered: 10 });
    const restored = await app.execute(async () => {
      const { restoreFocusSoon } = await window.__kemraAutomation.navigation();
      const scroller = document.querySelector('#e2e-nav .vod-browse__grid-scroll');
      // Rows past the first two appear as soon as the grid is scrolled, as a virtual grid draws them.
      scroller.addEventListener('scroll', () => window.__e2eRenderAll(), { once: true });
      restoreFocusSoon();
      const until = performance.now() + 2000;
      while (performance.now() < until && !document.querySelector('.tv-focused')) await new Promise((r) => setTimeout(r, 20));
      return { id: document.querySelector('.tv-focused')?.dataset.id ?? null, scrollTop: scroller.scrollTop, cards: scroller.children.length };
    });
    assert.equal(restored.id, 'card-57', JSON.stringify(restored));
    assert.ok(Math.abs(restored.scrollTop - saved) <= 40, `the grid is back near ${saved}: ${restored.scrollTop}`);
    await removeGrid(app);

    // Two errors through the toast store: one toast with the "2 errors" chip.
    await app.execute(async () => {
      const { useToastStore } = await window.__kemraAutomation.toasts();
      useToastStore.getState().addToast('Provider answered 503', 'error');
      useToastStore.getState().addToast('<b>Guide</b> download failed', 'error');
      return true;
    });
    const toast = await app.waitFor(() => app.execute(async () => {
      const toasts = [...document.querySelectorAll('.toast-container .toast')];
      return toasts.length === 1 && toasts[0].querySelector('.toast-count')
        ? { count: toasts[0].querySelector('.toast-count').textContent, message: toasts[0].querySelector('.toast-message').textContent, bold: Boolean(toasts[0].querySelector('b')) }
        : null;
    }), { what: 'the merged error toast' });
    assert.deepEqual(toast, { count: '2 errors', message: 'Provider answered 503\n<b>Guide</b> download failed', bold: false });
    await app.pressKey(KEY.arrowRight);
    await pause(400);
    await painted(app);
    keepScreenshot('navigation_toast.png', await app.screenshot());
  } finally {
    await app.close();
  }
});
