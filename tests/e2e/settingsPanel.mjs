// Opening a tab of the settings panel from the title bar, shared by the tests
// of the settings screens.

const present = (app, selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);

/** Opens the settings panel if it is closed and shows its tab `key`. */
export async function openSettingsTab(app, key) {
  if (!(await present(app, '.settings-panel'))) {
    // The shortcut rather than the title bar's button, which hides while a clip plays.
    await app.waitFor(() => app.execute(async () => !document.getElementById('boot-splash')), { what: 'the page' });
    // A press before the page's keys are bound is lost: press again until the panel opens.
    let pressedAt = 0;
    await app.waitFor(async () => {
      if (await present(app, '.settings-panel .settings-nav-item.active')) return true;
      if (Date.now() - pressedAt > 5_000) {
        pressedAt = Date.now();
        await app.pressKey(',');
      }
      return false;
    }, { what: 'the settings panel', timeoutMs: 40_000 });
  }
  await app.execute(async (wanted) => {
    document.querySelector(`.settings-nav-item[data-key="${wanted}"]`).scrollIntoView({ block: 'nearest' });
    return true;
  }, key);
  await app.click(`.settings-nav-item[data-key="${key}"]`);
  await app.waitFor(() => present(app, `.settings-nav-item.active[data-key="${key}"]`), { what: `the ${key} tab` });
}
