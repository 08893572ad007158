// Opening a tab of the settings panel from the title bar, shared by the tests
// of the settings screens.

const present = (app, selector) => app.execute(`async () => Boolean(document.querySelector(${JSON.stringify(selector)}))`);

/** Opens the settings panel if it is closed and shows its tab `key`. */
export async function openSettingsTab(app, key) {
  if (!(await present(app, '.settings-panel'))) {
    // The shortcut rather than the title bar's button, which hides while a clip plays.
    await app.waitFor(() => app.execute(async () => !document.getElementById('boot-splash')), { what: 'the page' });
    await app.pressKey(',');
    await app.waitFor(() => present(app, '.settings-panel .settings-nav-item.active'), { what: 'the settings panel' });
  }
  await app.execute(async (wanted) => {
    document.querySelector(`.settings-nav-item[data-key="${wanted}"]`).scrollIntoView({ block: 'nearest' });
    return true;
  }, key);
  await app.click(`.settings-nav-item[data-key="${key}"]`);
  await app.waitFor(() => present(app, `.settings-nav-item.active[data-key="${key}"]`), { what: `the ${key} tab` });
}
