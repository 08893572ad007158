// Native commands the settings panel and its screens call.
export const SETTINGS_COMMANDS = Object.freeze({
  setMinimizeToTray: 'set_minimize_to_tray',
  setLaunchAtStartup: 'set_launch_at_startup',
  updateProxySettings: 'update_proxy_settings',
  testProxyConnection: 'test_proxy_connection',
  setAppIcon: 'set_app_icon',
  openExternalUrl: 'open_external_url',
  ytdlpInfo: 'ytdlp_info',
  updateYtdlp: 'update_ytdlp',
  popoutIsRunning: 'popout_is_running',
  popoutSetAlwaysOnTop: 'popout_set_always_on_top',
});
