// The settings search index: every searchable setting, in the order results are
// listed. Each run of rows shares a section and a sub-tab; a row is a label, or
// [label, description]. The first row marked with TAB names the tab itself.

const TAB = Symbol('tab');

const TABS = [
  ['sources', 'Sources', [
    ['Sources', 'source', [
      [TAB, 'Sources'],
      'Playlist',
      ['Add Source', 'Add a new Xtream Codes account, Stalker portal or M3U playlist.'],
      'Edit Source',
    ]],
    ['EPG', 'epg', [['Global EPG Links', 'Extra XMLTV guide links that apply to every source.']]],
    ['Data Refresh', 'refresh', [
      ['VOD Refresh Hours', 'How often movies and series are fetched again from each source.'],
      ['EPG Refresh Hours', 'How often programme guides are downloaded again.'],
      ['EPG Sync Concurrency', 'How many programme guides are downloaded at the same time.'],
      'Data Refresh',
    ]],
    ['Stalker Preferences', 'stalker_prefs', [
      'Stalker Preferences',
      ['Stalker VOD Page Concurrency', 'How many catalogue pages a Stalker portal is asked for at once.'],
      ['Stalker Category Cache Timer', 'Minutes a Stalker category list is reused before it is fetched again.'],
    ]],
    ['Global User-Agent', 'useragent', [
      ['Global User-Agent', 'The user agent of every source that has none of its own, for syncing and playback.'],
    ]],
  ]],
  ['metadata', 'Metadata', [
    ['TMDB / RPDB', 'tmdb', [
      ['TMDB API Key', 'Access token used to fetch posters, descriptions and streaming catalogs.'],
      [TAB, 'TMDB / RPDB'],
    ]],
    ['TMDB / RPDB', 'rpdb', [
      ['RPDB API Key', 'Key for RatingPosterDB posters with ratings drawn on them.'],
      ['RPDB Backdrops', 'Use RatingPosterDB backdrop images (Tier 2 and above).'],
    ]],
  ]],
  ['livetv', 'LiveTV', [
    ['LiveTV', null, [[TAB, 'LiveTV']]],
    ['EPG', 'epg', [
      ['Make EPG Current airing program blocks darker', 'Shade the programmes that are on air right now.'],
      ['Highlight border around current playing', 'Draw a border around the programme of the playing channel.'],
      ['Bold Channel Names', 'Show channel names in the guide in bold.'],
      ['Bold Top Categories', 'Show the top categories of the sidebar in bold.'],
      ['Bold Source Categories', 'Show the categories of each source in bold.'],
      ['Metadata Badges (Resolution, FPS, Sound, Video Bitrate, Audio Bitrate)', 'Choose which stream details appear as badges in the guide.'],
    ]],
    ['Logo Preferences', 'logos', [
      ['Channel Logo Size', 'Size of channel logos in the guide and lists.'],
      ['Round Logo Edges', 'Give logo tiles rounded corners.'],
      ['Auto Light Background Detection', 'Put dark logos on a light tile so they stay readable.'],
      ['Smart Trim Logos', 'Cut away empty borders around logos.'],
      ['Prefer EPG logos globally', 'Use the logo from the programme guide instead of the playlist logo.'],
      ['Display Icons', 'Show channel logos, names only, or both.'],
      ['Default Logo Background', 'The tile colour behind logos: automatic, light or dark.'],
      ['Per-Source Logo Overrides (Shape & Background)', 'Give the logos of one source their own shape and background.'],
    ]],
    ['Logos', 'logos', [
      ['Enable Local Logo Caching', 'Keep downloaded channel logos on disk for faster loading.'],
      ['Maximum Logo Cache Size', 'The most disk space the logo cache may use.'],
      ['Logo Cache Expiration (TTL)', 'Days a cached logo is kept before it is fetched again.'],
      ['Clear Logo Cache', 'Remove every cached logo from disk.'],
    ]],
    ['Font Size', 'font-size', [
      ['Channel Font Size', 'Text size of channel names.'],
      ['Category Font Size', 'Text size of category names.'],
      'Font Size',
    ]],
    ['Channel Display', 'sort-order', [['Channel Sort Order', 'Order channels by provider, number or name.']]],
    ['Category Display', 'sort-order', [['Category Sort Order', 'Order categories as the provider sends them or by name.']]],
    ['Sort Order', 'sort-order', ['Sort Order']],
    ['Search', 'search', [
      ['Include Source name in search', 'Also match the name of the source when searching channels.'],
      ['Max search results', 'Maximum number of results to show in channel search.'],
      ['Search results order', 'Whether search results follow the channel order or the best match.'],
    ]],
    ['Channel Information Overlay', 'live-view', [
      ['Enable channel information overlay', 'Show the channel name, programme and time when you switch channels.'],
      ['Hide Program Summary', 'Leave the programme description out of the overlay.'],
    ]],
    ['Overlay Appearance', 'live-view', [
      ['Overlay Text Size', 'Text size inside the channel overlay.'],
      ['Overlay Logo Size', 'Size of the channel logo inside the overlay.'],
      ['Overlay Box Width', 'Width of the channel overlay box.'],
      ['Overlay Background Opacity', 'How see-through the overlay background is.'],
    ]],
    ['Channel Information Overlay', 'live-view', ['Channel Overlay']],
    ['Overlay Widgets', 'widgets', [
      ['Widget Scale', 'Size of the widgets shown over the player.'],
      ['Widget Background Opacity', 'How see-through the widget backgrounds are.'],
      'Widgets',
    ]],
    ['Sports Scores Overlay', 'widgets', [
      ['Sports Scores Overlay Scale', 'Size of the live scores shown over the player.'],
      ['Sports Scores Background Opacity', 'How see-through the live scores background is.'],
    ]],
    ['Favorites', 'favorites', [
      'Favorites',
      ['Favorites Placement', 'Keep favourites per source, in one global list, or both.'],
    ]],
    ['Failover', 'live-view', [
      ['Always Play Primary', 'Start a failover group with its primary stream every time.'],
      ['Keep View on Selected Channel', 'Stay on the chosen channel when playback moves to a backup stream.'],
    ]],
  ]],
  ['navigation', 'Navigation', [
    ['EPG', 'epg', [['Catch-up Only Filter', 'Offer a guide button that shows only channels with catch-up.']]],
    ['Navigation', null, [[TAB, 'Navigation']]],
    ['Titlebar Navigation', 'titlebar', [
      ['Show Movies in titlebar', 'Show the Movies button in the title bar.'],
      ['Show Series in titlebar', 'Show the Series button in the title bar.'],
      ['Show DVR in titlebar', 'Show the DVR button in the title bar.'],
      ['Show Sports in titlebar', 'Show the Sports button in the title bar.'],
      ['Show Strem in titlebar', 'Show the Strem button in the title bar.'],
      'Titlebar Navigation',
    ]],
    ['Category', 'category', [
      'Category Sidebar Settings',
      ['Show All Channels', 'List the All Channels entry in the category sidebar.'],
      ['Show Favorites', 'List the Favorites entry in the category sidebar.'],
      ['Show Watchlist', 'List the Watchlist entry in the category sidebar.'],
      ['Show Recently Viewed', 'List the Recently Viewed entry in the category sidebar.'],
    ]],
    ['VOD', 'vod', [
      'VOD Sidebar Settings',
      ['Show All Movies / Series', 'List the All entry in the movie and series sidebars.'],
      ['Show VOD Favorites', 'List the Favorites entry in the movie and series sidebars.'],
      ['Show VOD Playlists', 'List your playlists in the movie and series sidebars.'],
      ['Show VOD Local', 'List local media in the movie and series sidebars.'],
      ['Show VOD Recent', 'List recently watched titles in the movie and series sidebars.'],
    ]],
  ]],
  ['playback', 'Playback', [
    ['Playback', 'mpv', [[TAB, 'Playback']]],
    ['MPV Parameters', 'mpv', [
      ['Enable Hardware Video Acceleration (--hwdec=auto)', 'Automatically pass --hwdec=auto and --vo=gpu to MPV to offload video decoding to your GPU.'],
      ['MPV Parameters', 'Extra command-line options handed to the player.'],
    ]],
    ['Reconnect', 'reconnect', [
      ['Event-Based Reconnect', 'Reconnect as soon as the player reports that a stream ended or failed.'],
      ['Stall Detection (Watchdog)', 'Watch for streams that stop moving and restart them.'],
      ['Stall Detection Timeout', 'Seconds of no position change before a stream is considered stalled.'],
      ['Max Retry Attempts', 'How often a failing stream is retried before giving up.'],
      'Reconnect',
    ]],
    ['Google Cast', 'cast', [
      ['Enable Google Cast Support', 'Find Cast devices on your network and send playback to them.'],
      ['Rewrite TS to M3U8 for Cast', 'Hand Cast devices an HLS address when a stream is plain MPEG-TS.'],
      'Google Cast',
    ]],
    ['External Player', 'popout', [
      ['Player Executable Path', 'The program used when you choose to play in an external player.'],
      ['Reuse same player instance', 'Close the previous player before opening a new one when switching channels.'],
      'External Player',
    ]],
    ['Popout Player', 'popout', [
      ['Stop main player when popout opens', 'Stop the main video when a stream moves to the popout window.'],
      ['Always on top', 'Keep the popout window above other windows.'],
      ['Enable Popout Hardware Video Acceleration (--hwdec=auto)', 'Let the popout player decode video on your GPU as well.'],
      ['Enable additional MPV parameters for popout', 'Hand the popout player its own extra options.'],
      'Popout Player',
    ]],
    ['Skip Intro', 'skipintro', [
      ['Automatic Intro Skip', 'Skip intros without waiting for a button press.'],
      ['Skip Button Duration', 'Seconds the Skip Intro button stays on screen.'],
      'Skip Intro',
    ]],
    ['Catch-up', 'catchup', [
      ['Start Padding', 'Minutes added before a catch-up programme starts.'],
      ['End Padding', 'Minutes added after a catch-up programme ends.'],
      ['Continue playing after end time', 'Keep playing the archive after the programme is over.'],
      'Catch-up',
    ]],
    ['VOD Settings', 'vod', [
      ['VOD Auto-Play Next Episode', 'Start the next episode when one finishes.'],
      ['Show Source Badge', 'Show which source a title comes from.'],
      ['Blur unwatched episodes', 'Blur the pictures of episodes you have not seen yet.'],
      ['Use Scrollwheel to Seek', 'Scroll over the video to jump forward or back.'],
      ['Invert Scrollwheel Direction', 'Swap the seek direction of the scroll wheel.'],
      'VOD Playback',
    ]],
  ]],
  ['subtitles', 'Subtitles & Audio', [
    ['Subtitles & Audio', 'subtitles', [[TAB, 'Subtitles & Audio']]],
    ['SubSource Integration', 'subtitles', [['SubSource API Key', 'Key for searching and downloading subtitles from SubSource.']]],
    ['Default Appearance', 'subtitles', [
      'Default Subtitle Language',
      ['Default Subtitle Size', 'Text size of subtitles.'],
      ['Subtitle Text Color', 'Colour of the subtitle text.'],
      ['Subtitle Background', 'Draw a box behind subtitles.'],
      ['Subtitle Background Color', 'Colour of the box behind subtitles.'],
      ['Subtitle Background Opacity', 'How see-through the subtitle box is.'],
      ['Subtitle Outline Color', 'Colour of the outline around subtitle text.'],
    ]],
    ['Preview', 'subtitles', [['Subtitle Preview', 'See how subtitles will look with the current style.']]],
    ['Audio Language Settings', 'audio', ['Default Audio Language']],
  ]],
  ['strem', 'Strem', [
    ['Strem', null, [[TAB, 'Strem']]],
    ['Strem Playback', null, [
      ['Stream Picker Mode', 'Pick a stream from the list, or play the first good one at once.'],
      ['Hover Details', 'Show a card with details when the pointer rests on a catalog item.'],
    ]],
    ['Cache Fetch Results (Stremio)', null, [
      ['Cache Fetch Results', 'Keep the streams found for a title for a while instead of asking the addons again.'],
      ['Cache Expiration', 'Minutes kept streams stay valid.'],
    ]],
    ['Stream Badges', null, [
      ['Enable Badges', 'Show quality and size badges on each stream.'],
      ['Show File Size Badges', 'Add the file size of a stream as a badge.'],
      ['Badge Position', 'Show badges above or below the stream title.'],
      ['Badge Scale', 'Size of the stream badges.'],
      ['Fusion Badges / Custom Rules', 'Import badge rule files by address or by pasting them.'],
      ['Imported Sources', 'Switch badge rule sources on or off, preview or delete them.'],
    ]],
  ]],
  ['jellyfin', 'Jellyfin (Beta)', [
    ['Jellyfin', null, [
      [TAB, 'Jellyfin'],
      ['Enable Jellyfin', 'Show your Jellyfin server inside Kemra.'],
      ['Jellyfin Server URL', 'The address of your Jellyfin server.'],
      'Open Jellyfin',
      ['Enable Trakt Scrobbling (Jellyfin)', 'Report what you watch through Jellyfin to Trakt.'],
      ['Enable Simkl Scrobbling (Jellyfin)', 'Report what you watch through Jellyfin to Simkl.'],
    ]],
  ]],
  ['theme', 'Theme', [
    ['Theme', null, [
      [TAB, 'Theme'],
      ['True Black (OLED)', 'Use pure black backgrounds that save power on OLED screens.'],
    ]],
  ]],
  ['optimization', 'Optimization', [
    ['Optimization', null, [[TAB, 'Optimization']]],
    ['Hardware Acceleration', null, [['Enable GPU Hardware Acceleration', 'Let the interface draw with the graphics card; takes effect after a restart.']]],
    ['Theme Optimization', null, [['Disable Glass Backdrop Blur', 'Turn off the frosted-glass blur to take load off the GPU.']]],
    ['EPG Optimization', null, [
      ['Enable EPG Lazy Loading', 'Load guide rows only as they scroll into view.'],
      ['Disable EPG Card Shadows & Transitions', 'Drop shadows and animations of guide cards to spare the GPU.'],
      'Reduce EPG Scroll Rendering Work',
    ]],
  ]],
  ['ui', 'UI', [
    ['UI', null, [
      [TAB, 'UI'],
      ['UI Design', 'Select the design layout: V1 (Classic), V2 (Modern), or V3.'],
      ['Minimize to tray when closing', 'When enabled, closing the window hides it to the system tray so playback and recordings continue running.'],
      ['Launch on system startup', 'When enabled, Kemra starts automatically when you log in.'],
      ['Launch to tray on startup', 'When enabled, Kemra starts hidden in the system tray instead of showing its window (requires Launch on system startup).'],
      ['Collapse Source Categories on Startup', 'Start with the categories of each source folded away.'],
      ['Autohide Overlay Timer', 'Seconds before the player controls hide themselves.'],
    ]],
    ['Window Settings', null, [
      ['Window Width', 'Width of the window when Kemra starts.'],
      ['Window Height', 'Height of the window when Kemra starts.'],
      ['Window Size', 'Custom window dimensions that override auto-saved size.'],
      ['Do not save window size on close', 'Always start with the size set here.'],
    ]],
    ['Language', null, [['Language', null, 'languageLabel']]],
  ]],
  ['startup', 'Startup', [
    ['Startup', null, [[TAB, 'Startup']]],
    ['Startup Behavior', null, [
      ['Startup View', 'The view that opens when Kemra starts.'],
      ['Remember Last Viewed Channels', 'Save the channels of your layout when you switch layouts or close the app.'],
      ['Reopen Last on Startup', 'Play the saved channels again when Kemra starts.'],
      'Startup Behavior',
    ]],
  ]],
  ['scrobbling', 'Trakt', [
    ['Trakt', null, [
      [TAB, 'Trakt'],
      ['Trakt Scrobbling', 'Report what you watch to your Trakt account.'],
    ]],
  ]],
  ['cache', 'Cache', [
    ['Cache', null, [[TAB, 'Cache']]],
    ['Cache Time Shift', null, [
      ['Enable Time Shift', 'Keep recent live video so you can pause and rewind.'],
      ['Cache Size', 'Memory set aside for rewinding live video.'],
      ['Live Buffer Offset', 'Seconds behind live that playback starts.'],
      'Time Shift',
    ]],
  ]],
  ['security', 'Security', [
    ['Security', null, [[TAB, 'Security']]],
    ['Network Security', null, [
      ['Allow LAN sources', 'Allow sources on your local network and this computer.'],
      'Network Security',
    ]],
  ]],
  ['proxy', 'Proxy', [
    ['Proxy', null, [[TAB, 'Proxy Settings']]],
    ['SOCKS5 Proxy Settings', null, [
      ['SOCKS5 Proxy Server', 'Configure a SOCKS5 proxy server to route network traffic through.'],
      'Proxy Username',
      'Proxy Password',
    ]],
  ]],
  ['discord', 'Discord Rich Presence', [
    ['Discord Rich Presence', null, [
      [TAB, 'Discord Rich Presence'],
      ['Show on Discord', 'Show what you are watching on your Discord profile.'],
      ['Hide Title', 'Show that you are watching without naming the title.'],
      ['Show while paused', 'Keep showing your activity while playback is paused.'],
      ['Show while browsing', 'Display Browsing kemra when nothing is playing.'],
      ['Show poster', 'Show the poster or channel logo with your activity.'],
      ['Show elapsed time', 'Show how long you have been watching.'],
    ]],
  ]],
  ['debug', 'Debug', [
    ['Debug', null, [[TAB, 'Debug']]],
    ['Debug Logging', null, [
      ['Enable debug logging', 'Detailed logs from mpv, renderer, and main process are written to a file.'],
      ['Log Retention', 'How long to keep debug log files before automatic cleanup.'],
      'Debug Logging',
    ]],
  ]],
  ['shortcuts', 'Shortcuts', [
    ['Keyboard Shortcuts', null, [[TAB, 'Keyboard Shortcuts']]],
    ['Playback', null, [
      'Play / Pause', 'Mute / Unmute', 'Cycle Subtitles', 'Cycle Audio Track', 'Select Subtitle', 'Select Audio Track',
      'Show / Hide Stats', 'Toggle Fullscreen', 'Replay Last Stream', 'Seek Forward', 'Seek Backward',
    ]],
    ['Navigation', null, ['Channel Up', 'Channel Down']],
    ['Interface', null, [
      'Toggle Shortcuts Overlay', 'Toggle Live TV', 'Toggle Guide', 'Toggle Categories', 'Toggle DVR', 'Toggle Sports',
      'Toggle TV Calendar', 'Toggle Settings', 'Toggle Stats', 'Focus Search', 'Toggle EPG View Layout', 'Close / Back',
      'Back Navigation (Mouse Button)', 'Toggle Jellyfin',
    ]],
    ['Layout', null, ['Layout: Main View', 'Layout: Picture in Picture', 'Layout: Big + Bottom Bar', 'Layout: 2x2 Grid']],
    ['Keyboard Shortcuts', null, ['Keyboard Shortcuts']],
  ]],
  ['controllers', 'Controllers & Remote', [
    ['Controllers & Remote', null, [
      [TAB, 'Controllers & Remote'],
      ['D-Pad Hold Delay', 'How long a direction is held before it repeats.'],
      ['D-Pad Repeat Speed', 'How fast a held direction repeats.'],
      ['EPG Shift Buttons', 'Buttons that move the guide two hours forward or back.'],
      ['Keyboard as Controller', 'Use the arrow keys, Enter and Escape like controller buttons.'],
    ]],
  ]],
  ['export-import', 'Export / Import', [
    ['Export / Import', null, [[TAB, 'Export / Import']]],
    ['System Backup & Restoration', null, [['System Backup & Restoration', 'Export configuration to a JSON file for backup or transfer.']]],
    ['Export Configuration', null, [['Export Configuration', 'Save sources, settings and your library data to a file.']]],
    ['Import Configuration', null, [['Import Configuration', 'Restore sources, settings and library data from a saved file.']]],
  ]],
  ['about', 'About', [
    ['About', null, [[TAB, 'About Kemra']]],
    ['About Kemra', null, ['Version']],
    ['yt-dlp', null, [['yt-dlp', 'The downloader used for streams and online videos.']]],
    ['Updates', null, [['Updates', 'Check for new versions of Kemra.']]],
    ['Changelog', null, ['Changelog']],
  ]],
];

const slug = (text) => text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');

function buildIndex() {
  const entries = [];
  const ids = new Set();
  for (const [tabId, tabLabel, runs] of TABS) {
    for (const [section, subTabId, rows] of runs) {
      for (const row of rows) {
        const cells = Array.isArray(row) ? [...row] : [row];
        const isTab = cells[0] === TAB;
        if (isTab) cells.shift();
        const [label, description, labelKey] = cells;
        let id = isTab ? `${tabId}-tab` : slug(label);
        if (ids.has(id)) id = `${tabId}-${slug(section)}-${slug(label)}`;
        ids.add(id);
        const entry = { id, label, tabId, tabLabel, section };
        if (description) entry.description = description;
        if (subTabId) entry.subTabId = subTabId;
        if (labelKey) entry.labelKey = labelKey;
        entries.push(Object.freeze(entry));
      }
    }
  }
  return Object.freeze(entries);
}

export const SETTINGS_SEARCH_INDEX = buildIndex();
