import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../i18n/index.js';
import { SqlJsFile } from '../test/sqljsDatabase.js';
import { installSqlService } from '../test/sqlService.js';
import { giveEveryBoxSize } from '../test/boxes.js';
import { db } from '../library/index.js';
import { dbEvents } from '../library/events.js';
import { useSettingsStore } from '../settings/store.js';
import { useUIStore } from '../uiState/uiStore.js';
import { DataVersionProvider } from '../epg/dataVersion.jsx';
import GuideView from './GuideView.jsx';
import { openCustomPlaylistsManager } from './playlists/opener.js';
import { PRESETS } from '../theme/styles/presetRules.js';
import { colourStops, hexChannels, luminanceContrast, parseColour, relativeLuminance } from '../theme/colour.js';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { classifyPlaybackError, FailoverOverlay, PreviewOverlays } from './overlays.jsx';

const H = 3_600_000;
let file;
// When the programmes were seeded around; the running one started half an hour before.
let seededAt;
// Every command the page sends to the shell, in order.
const commands = [];

beforeAll(async () => {
  giveEveryBoxSize(1200, 600);
  file = await SqlJsFile.create();
  installSqlService(file, commands);
  window.storage = { getSources: async () => ({ success: true, data: [{ id: 's1', name: 'Loopback', type: 'm3u' }] }) };
  useSettingsStore.setState({ layoutSettingsLoaded: true });
  const now = Date.now();
  seededAt = now;
  for (const [id, name, archive] of [['s1_1', 'Alpha News', 1], ['s1_2', 'Beta Sport', 0]]) {
    await db.execute("INSERT INTO channels (stream_id, source_id, name, category_ids, enabled, tv_archive, direct_url) VALUES (?, 's1', ?, '[\"c1\"]', 1, ?, ?)",
      [id, name, archive, `http://127.0.0.1:9/${id}.ts`]);
  }
  const at = (ms) => new Date(ms).toISOString();
  await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
    ['p_now', 's1_1', 'Morning Live', at(now - H / 2), at(now + H / 2), 's1']);
  await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
    ['p_past', 's1_1', 'Early Edition', at(now - 2 * H), at(now - H / 2), 's1']);
  await db.execute('INSERT INTO programs (id, stream_id, title, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?)',
    ['p_next', 's1_1', 'Midday Talk', at(now + H / 2), at(now + 2 * H), 's1']);
  await db.execute("INSERT INTO channelMetadata (stream_id, source_id, quality_label) VALUES ('s1_2', 's1', '1280x720')");
  await db.execute("INSERT INTO categories (category_id, source_id, category_name) VALUES ('c1', 's1', 'News Desk')");
}, 60_000);

beforeEach(() => installSqlService(file, commands));
afterEach(cleanup);

const channelCell = (name) => screen.getAllByText(name).find((el) => el.classList.contains('guide-channel-label'));

function renderGuide(props = {}) {
  const handlers = { onPlayChannel: vi.fn(), onPlayCatchup: vi.fn(), onClose: vi.fn(), onPreviewRect: vi.fn() };
  const view = render(<DataVersionProvider><GuideView visible {...handlers} {...props} /></DataVersionProvider>);
  return { ...view, ...handlers };
}

// Queries of a real SQLite file take a while on a busy machine.
const SLOW = { timeout: 15_000 };

describe('GuideView', { timeout: 60_000 }, () => {
  it('lists the channels with their programmes, plays a click and replays a past programme', async () => {
    const { onPlayChannel, onPlayCatchup, container } = renderGuide();
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    await waitFor(() => expect(screen.getByText('Morning Live')).toBeTruthy(), SLOW);
    expect(screen.getAllByText('No EPG Data')).toHaveLength(1);
    expect(container.querySelector('.program-block.current')?.textContent).toContain('Morning Live');

    fireEvent.click(channelCell('Beta Sport'));
    expect(onPlayChannel).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_2' }));

    // A running programme of a catch-up channel replays from its start.
    fireEvent.click(screen.getByText('Morning Live'));
    expect(onPlayCatchup).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_1' }), 'Morning Live',
      expect.any(Number), 60, '');
  });

  it('closes on a second click of the selected channel within 500 ms, plays again after that', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const { onPlayChannel, onClose } = renderGuide();
      await waitFor(() => expect(screen.getByText('Beta Sport')).toBeTruthy(), SLOW);
      fireEvent.click(channelCell('Beta Sport'));
      vi.setSystemTime(Date.now() + 400);
      fireEvent.click(channelCell('Beta Sport'));
      expect(onClose).toHaveBeenCalledTimes(1);
      vi.setSystemTime(Date.now() + 600);
      fireEvent.click(channelCell('Beta Sport'));
      expect(onPlayChannel).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it('sends zeros when it hides in the main layout, nothing in a multiview layout', async () => {
    const geometry = () => commands.filter((c) => c.cmd === 'mpv_set_geometry').map((c) => c.args);
    const view = renderGuide();
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    commands.length = 0;
    view.rerender(<DataVersionProvider><GuideView visible={false} /></DataVersionProvider>);
    await act(async () => {});
    expect(geometry()).toEqual([{ x: 0, y: 0, width: 0, height: 0 }]);
    cleanup();
    const other = renderGuide({ multiviewLayout: '2x2' });
    commands.length = 0;
    other.rerender(<DataVersionProvider><GuideView visible={false} multiviewLayout="2x2" /></DataVersionProvider>);
    await act(async () => {});
    expect(geometry()).toEqual([]);
  });

  it("shows the selected channel's running programme and its group in the information pane", async () => {
    const { container } = renderGuide();
    await waitFor(() => expect(screen.getByText('Morning Live')).toBeTruthy(), SLOW);
    fireEvent.click(channelCell('Alpha News'));
    const pane = container.querySelector('.guide-info-pane');
    expect(pane.querySelector('.guide-info-title').textContent).toBe('Morning Live');
    // Listed under all channels, the pane names the channel's own group.
    expect(pane.querySelector('.guide-info-category').textContent).toBe('News Desk');
  });

  it('counts a programme that began after the last minute tick as running once its rows arrive', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    try {
      const { container } = renderGuide();
      await waitFor(() => expect(screen.getByText('Beta Sport')).toBeTruthy(), SLOW);
      fireEvent.click(channelCell('Beta Sport'));
      const pane = () => container.querySelector('.guide-info-pane');
      expect(pane().querySelector('.guide-info-description').textContent).toBe('No description available.');
      // A guide import stores a programme that started 10 s after the guide last read the time.
      const began = Date.now() + 10_000;
      vi.setSystemTime(began + 10_000);
      await db.execute('INSERT INTO programs (id, stream_id, title, description, start, "end", source_id) VALUES (?, ?, ?, ?, ?, ?, ?)',
        ['p_fresh', 's1_2', 'Kick-off', 'The match begins.', new Date(began).toISOString(), new Date(began + H).toISOString(), 's1']);
      act(() => dbEvents.notify('programs', 'add'));
      await waitFor(() => expect(pane().querySelector('.guide-info-title').textContent).toBe('Kick-off'), SLOW);
      expect(pane().querySelector('.guide-info-description').textContent).toBe('The match begins.');
    } finally {
      vi.useRealTimers();
      await db.execute("DELETE FROM programs WHERE id = 'p_fresh'");
    }
  });

  it('moves its hours with the arrow keys and claims them, but not while the filter is typed in', async () => {
    const { container } = renderGuide();
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    const firstHour = () => container.querySelector('.guide-time-marker').textContent;
    const pressOn = (target, key) => {
      const event = new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true });
      act(() => { target.dispatchEvent(event); });
      return event.defaultPrevented;
    };
    const start = firstHour();
    expect(pressOn(document.body, 'ArrowRight')).toBe(true);
    const later = firstHour();
    expect(later).not.toBe(start);
    const filter = screen.getByPlaceholderText('Search channels...');
    expect([pressOn(filter, 'ArrowLeft'), firstHour()]).toEqual([false, later]);
    expect([pressOn(document.body, 'ArrowLeft'), firstHour()]).toEqual([true, start]);
    expect(pressOn(document.body, 'ArrowUp')).toBe(false);
  });

  it('filters by the typed text and says when nothing matches', async () => {
    renderGuide();
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    fireEvent.change(screen.getByPlaceholderText('Search channels...'), { target: { value: 'zzz' } });
    expect(await screen.findByText('No Channels Found', {}, SLOW)).toBeTruthy();
  });
});

describe('GuideView modes and tools', { timeout: 60_000 }, () => {
  afterEach(() => {
    useUIStore.setState({ epgThreeColumn: false, epgView: 'traditional', channelSortOrder: 'provider' });
    useSettingsStore.setState({ epgResolutionFilterEnabled: true });
  });

  it.each([
    ['main', false, null, []],
    ['sbs', false, [true, true, false, false], ['guide-preview-split-cell']],
    ['2x2', false, [true, true, true, true], ['guide-preview-line-1x4']],
    ['bigbottom', true, [true, true, true, true], ['guide-multiview-3col four-up']],
    ['pip', true, [true, true, false, false], ['guide-multiview-3col two-up']],
  ])('in layout %s (three columns %s) offers slot buttons %j beside its viewer cells', async (layout, threeColumn, enabled, blocks) => {
    useUIStore.setState({ epgThreeColumn: threeColumn });
    const { container } = renderGuide({ multiviewLayout: layout, onSendToSlot: vi.fn() });
    await waitFor(() => expect(screen.getAllByText('Alpha News').length).toBeGreaterThan(0), SLOW);
    const row = channelCell('Alpha News').closest('.guide-channel-info');
    const buttons = [...row.querySelectorAll('.guide-slot-button')];
    expect(buttons.length ? buttons.map((button) => !button.disabled) : null).toEqual(enabled);
    if (enabled) {
      expect(buttons.map((button) => button.title)).toEqual([
        'Send to Viewer 1 (Main)', 'Send to Viewer 2',
        ...[3, 4].map((slot) => (enabled[slot - 1] ? `Send to Viewer ${slot}` : `Viewer ${slot} not available in this layout`)),
      ]);
    }
    for (const block of blocks) expect(container.getElementsByClassName(block).length).toBe(1);
    const cells = [1, 2, 3, 4].filter((slot) => container.querySelector(`#epg-slot-container-${slot}`));
    expect(cells).toEqual(layout === 'main' ? [] : [1, 2, 3, 4].slice(layout === 'sbs' ? 1 : 0, enabled.filter(Boolean).length));
    if (cells.includes(1)) expect(container.querySelector('#epg-slot-container-1 .guide-preview-pane')).not.toBeNull();
  });

  it('sends a channel to a viewer with its resolved address and source name, and plays it from button 1', async () => {
    const onSendToSlot = vi.fn();
    window.storage.getSource = async (id) => ({ success: true, data: id === 's1' ? { id: 's1', name: 'Loopback', type: 'm3u' } : null });
    const view = renderGuide({ multiviewLayout: '2x2', onSendToSlot });
    await waitFor(() => expect(screen.getAllByText('Beta Sport').length).toBeGreaterThan(0), SLOW);
    const row = channelCell('Beta Sport').closest('.guide-channel-info');
    fireEvent.click(within(row).getByTitle('Send to Viewer 3'));
    await waitFor(() => expect(onSendToSlot).toHaveBeenCalledWith(3, 'Beta Sport', 'http://127.0.0.1:9/s1_2.ts', 'Loopback'));
    delete window.storage.getSource;
    fireEvent.click(within(row).getByTitle('Send to Viewer 1 (Main)'));
    expect(view.onPlayChannel).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_2' }));
  });

  it('shows the custom playlists manager when asked through its window event, until it is closed', async () => {
    renderGuide();
    expect(screen.queryByText('Custom Playlists')).toBeNull();
    act(() => openCustomPlaylistsManager());
    const manager = await screen.findByRole('dialog', { name: /Custom Playlists/ });
    await waitFor(() => expect(within(manager).getByText('Loopback')).toBeTruthy(), SLOW);
    fireEvent.click(within(manager).getByRole('button', { name: 'Done' }));
    expect(screen.queryByText('Custom Playlists')).toBeNull();
  });

  it('keeps only channels whose probed label matches the resolution, and resets when the filter is switched off', async () => {
    const { container } = renderGuide();
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    const resolution = (name) => within(screen.getByRole('group', { name: 'Resolution' })).getByRole('button', { name });
    fireEvent.click(resolution('HD'));
    // The labels are read once the filter is on: until then the list is loading, not empty.
    expect(screen.getByText('Loading channels…')).toBeTruthy();
    expect(screen.queryByText('No Channels')).toBeNull();
    await waitFor(() => {
      expect(screen.queryByText('Alpha News')).toBeNull();
      expect(channelCell('Beta Sport')).toBeTruthy();
    }, SLOW);
    fireEvent.click(resolution('FHD'));
    expect(await screen.findByText('No Channels', {}, SLOW)).toBeTruthy();
    act(() => useSettingsStore.setState({ epgResolutionFilterEnabled: false }));
    await waitFor(() => expect(container.querySelectorAll('.guide-channel-row')).toHaveLength(2), SLOW);
    expect(screen.queryByRole('group', { name: 'Resolution' })).toBeNull();
  });

  it('offers the letters of the listed names when sorted alphabetically', async () => {
    useUIStore.setState({ channelSortOrder: 'alphabetical' });
    renderGuide();
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    fireEvent.click(screen.getByTitle('Jump to letter (#-Z)'));
    expect(screen.getByRole('menuitem', { name: 'A' }).disabled).toBe(false);
    expect(screen.getByRole('menuitem', { name: 'B' }).title).toBe('Jump to B');
    const c = screen.getByRole('menuitem', { name: 'C' });
    expect(c.disabled).toBe(true);
    expect(c.title).toBe('No channels starting with C');
    expect(screen.getAllByRole('menuitem')).toHaveLength(27);
  });

  it('shows three columns: rows with the running title, and the schedule that replays past and running programmes', async () => {
    useUIStore.setState({ epgThreeColumn: true });
    const alpha = { stream_id: 's1_1', source_id: 's1', name: 'Alpha News', tv_archive: 1 };
    const { container, onPlayCatchup } = renderGuide({ playback: { currentChannel: alpha } });
    await waitFor(() => expect(container.querySelector('.guide-alt-schedule-row.running')).toBeTruthy(), SLOW);
    await waitFor(() => expect(container.querySelectorAll('.guide-channel-row.alt-mode')).toHaveLength(2), SLOW);
    expect(container.querySelector('.guide-panel.alt-view-active')).toBeTruthy();
    expect(container.querySelector('.program-block')).toBeNull();
    const rows = [...container.querySelectorAll('.guide-channel-row.alt-mode')];
    expect(rows.map((row) => row.querySelector('.guide-alt-program-title').textContent)).toEqual(['Morning Live', 'No program information']);

    const pane = container.querySelector('.guide-alt-right-pane');
    expect(pane.querySelector('.guide-alt-live-title').textContent).toBe('Morning Live');
    expect([...pane.querySelectorAll('.guide-alt-schedule-title > span:first-child')].map((e) => e.textContent))
      .toEqual(['Morning Live', 'Midday Talk']);
    // The running programme's day heads the schedule: yesterday's for half an hour after midnight.
    const startedYesterday = new Date(seededAt - H / 2).toDateString() !== new Date(seededAt).toDateString();
    expect(pane.querySelector('.guide-alt-day-header').textContent).toBe(startedYesterday ? 'Yesterday' : 'Today');

    // The running programme replays; the coming one is not clickable.
    const [running, next] = pane.querySelectorAll('.guide-alt-schedule-row');
    expect(next.classList.contains('clickable')).toBe(false);
    fireEvent.click(running);
    expect(onPlayCatchup).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 's1_1' }), 'Morning Live',
      expect.any(Number), 60, '');
  });

  it('seeks inside the time-shift cache from the mini bar', async () => {
    const onSeek = vi.fn();
    const alpha = { stream_id: 's1_1', source_id: 's1', name: 'Alpha News' };
    const timeshift = { cacheStart: 100, cacheEnd: 400, timePos: 250, behindLive: 150, cachedDuration: 300 };
    const { container } = renderGuide({ playback: { currentChannel: alpha, timeshift }, onSeek });
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    fireEvent.mouseEnter(container.querySelector('.guide-preview-pane'));
    expect(container.querySelector('.guide-seek-elapsed').textContent).toBe('2:30');
    expect(container.querySelector('.guide-seek-behind').textContent).toBe('-2:30');
    // The bar spans 1,200 px from 0: a press at 300 px is a quarter of the cache.
    fireEvent.pointerDown(container.querySelector('.guide-seek-bar'), { button: 0, clientX: 300 });
    expect(onSeek).not.toHaveBeenCalled();
    fireEvent.pointerUp(window, { clientX: 300 });
    expect(onSeek).toHaveBeenCalledWith(175);
  });

  it('shows the overlay controls in the alternate view, where going live plays the selected channel again', async () => {
    useUIStore.setState({ epgView: 'alternate' });
    const alpha = { stream_id: 's1_1', source_id: 's1', name: 'Alpha News' };
    const { container, onPlayChannel } = renderGuide({ playback: { currentChannel: alpha } });
    await waitFor(() => expect(screen.getByText('Alpha News')).toBeTruthy(), SLOW);
    const pane = container.querySelector('.guide-preview-pane');
    fireEvent.mouseEnter(pane);
    expect(container.querySelector('.guide-preview-minibar')).toBeNull();
    fireEvent.mouseMove(pane);
    fireEvent.click(screen.getByTitle('Go to live'));
    expect(onPlayChannel).toHaveBeenCalledWith(alpha);
    fireEvent.mouseLeave(pane);
    expect(container.querySelector('.player-overlay-controls')).toBeNull();
  });
});

// A CSS value with its var() references replaced by the theme's values or their fall-backs.
function resolveVars(value, vars) {
  const at = value.indexOf('var(');
  if (at < 0) return value;
  let depth = 0;
  let comma = -1;
  let end = at + 4;
  for (; end < value.length; end += 1) {
    const c = value[end];
    if (c === '(') depth += 1;
    else if (c === ')' && depth-- === 0) break;
    else if (c === ',' && depth === 0 && comma < 0) comma = end;
  }
  const name = value.slice(at + 4, comma < 0 ? end : comma).trim();
  const fallback = comma < 0 ? '' : value.slice(comma + 1, end).trim();
  const replaced = name in vars ? vars[name] : resolveVars(fallback, vars);
  return resolveVars(value.slice(0, at) + replaced + value.slice(end + 1), vars);
}

const rgba = (text) => {
  const parsed = parseColour(text);
  return parsed && [...hexChannels(parsed.hex).slice(0, 3), parsed.alpha];
};
const over = ([r, g, b, a], [R, G, B]) => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a)];
const hex = (channels) => `#${channels.map((c) => Math.round(c).toString(16).padStart(2, '0')).join('')}`;

// The colours a layer's background may show: none when it is see-through, each stop of a gradient.
function layerColours(element, vars) {
  const style = getComputedStyle(element);
  const raw = resolveVars(style.getPropertyValue('background') || style.backgroundColor || '', vars);
  return colourStops(raw).map(rgba).filter((colour) => colour && colour[3] > 0);
}

// The text the guide draws on its own panels: the preview shows the video beneath it, and disabled controls are exempt.
const guideTexts = (container) => [...container.querySelectorAll('*')].filter((element) => [...element.childNodes]
  .some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim())
  && !element.closest('.guide-preview-pane, :disabled'));

/** Every text whose contrast with what lies beneath it falls under 4.5:1 with some preset, worst stop of the page background. */
function lowContrastTexts(container, texts) {
  const failures = [];
  for (const { id, variables: vars } of PRESETS) {
    for (const element of texts) {
      let grounds = colourStops(vars['--bg-primary']).map((stop) => rgba(stop).slice(0, 3));
      const layers = [];
      for (let node = element; node !== container.parentElement; node = node.parentElement) layers.unshift(node);
      for (const layer of layers) {
        const colours = layerColours(layer, vars);
        if (colours.length) grounds = grounds.flatMap((ground) => colours.map((colour) => over(colour, ground)));
      }
      const text = rgba(resolveVars(getComputedStyle(element).color, vars));
      const ratio = Math.min(...grounds.map((ground) => luminanceContrast(
        relativeLuminance(hex(over(text, ground))), relativeLuminance(hex(ground)),
      )));
      if (!(ratio >= 4.5)) failures.push(`${id}: ${element.className || element.tagName} "${element.textContent.slice(0, 20)}" ${ratio.toFixed(2)}`);
    }
  }
  return failures;
}

describe('guide colours under every preset theme', { timeout: 60_000 }, () => {
  let sheets = [];
  beforeAll(async () => {
    installSqlService(file, commands);
    // The sheets of the guide and of the shared pieces its rows draw.
    sheets = ['guide/guide.css', 'logos/logoTile.css', 'player/metadataBadge.css'].map((path) => {
      const style = document.createElement('style');
      style.textContent = readFileSync(join(import.meta.dirname, '..', path), 'utf8');
      return document.head.appendChild(style);
    });
    const nowSec = Math.floor(seededAt / 1000);
    await db.execute(
      "INSERT INTO dvr_schedules (id, source_id, channel_id, channel_name, program_title, scheduled_start, scheduled_end, start_padding_sec, end_padding_sec, status, created_at) VALUES (900, 's1', 's1_1', 'Alpha News', 'Morning Live', ?, ?, 0, 0, 'recording', ?)",
      [nowSec - 1800, nowSec + 1800, nowSec],
    );
    await db.execute("UPDATE channels SET is_adult = 1, channel_num = 7 WHERE stream_id = 's1_2'");
  });
  afterAll(async () => {
    installSqlService(file, commands);
    for (const style of sheets) style.remove();
    await db.execute('DELETE FROM dvr_schedules WHERE id = 900');
    await db.execute("UPDATE channels SET is_adult = 0, channel_num = NULL WHERE stream_id = 's1_2'");
    useUIStore.setState({ epgThreeColumn: false });
  });
  const alpha = { stream_id: 's1_1', source_id: 's1', name: 'Alpha News', tv_archive: 1, category_ids: '["c1"]' };

  it.each([
    ['side by side', false, ['.program-block.current .program-title', '.program-block.past .program-title', '.program-block.empty',
      '.currently-playing .guide-channel-label', '.guide-channel-number', '.catchup-mark', '.adult-badge', '.recording-indicator',
      '.favorite-star', '.logo-placeholder', '.guide-info-channel', '.guide-info-title', '.guide-info-category',
      '.guide-info-description', '.guide-time-marker', '.guide-toolbar-category', '.guide-resolution-filter .active']],
    ['in three columns', true, ['.guide-alt-program-title', '.guide-alt-live-badge', '.guide-alt-live-channel', '.guide-alt-live-title',
      '.guide-alt-day-header', '.guide-alt-running-badge', '.guide-alt-schedule-times', '.guide-alt-schedule-title > span']],
  ])('keep every text of the guide %s at 4.5:1 or more against its panel over the page background', async (_layout, threeColumn, wanted) => {
    useUIStore.setState({ epgThreeColumn: threeColumn });
    const { container } = renderGuide({ playback: { currentChannel: alpha } });
    await waitFor(() => expect(container.querySelector('.recording-indicator, .guide-alt-running-badge')).toBeTruthy(), SLOW);
    await waitFor(() => expect(container.querySelector('.adult-badge')).toBeTruthy(), SLOW);
    // An hour back, so the past programme is on the grid whatever the minute.
    if (!threeColumn) fireEvent.click(screen.getByRole('button', { name: '‹' }));
    await waitFor(() => expect(container.querySelector('.program-block.past, .guide-alt-schedule-row')).toBeTruthy(), SLOW);
    const texts = guideTexts(container);
    for (const selector of wanted) expect(texts.some((element) => element.matches(selector)), selector).toBe(true);
    expect(lowContrastTexts(container, texts)).toEqual([]);
  });
});

describe('GuideView on a large library', { timeout: 60_000 }, () => {
  it('does not list all of more than 10,000 channels', async () => {
    await db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) INSERT INTO channels (stream_id, source_id, name, category_ids, enabled) SELECT 'bulk_' || i, 's1', 'Bulk ' || i, '[]', 1 FROM n");
    const { container } = renderGuide();
    expect(await screen.findByText('Too Many Channels', {}, SLOW)).toBeTruthy();
    expect(screen.getByText(/Pick a category from the sidebar/)).toBeTruthy();
    expect(container.querySelector('.guide-channel-row')).toBeNull();
  });
});

describe('playback overlays', () => {
  it.each([
    ['HTTP 403 from server', 'errorForbiddenTitle'],
    ['401 and 404', 'errorUnauthorizedTitle'],
    ['Network down', 'errorPlaybackTitle'],
    ['network down', 'errorConnectionTitle'],
    ['connection reset', 'errorConnectionTitle'],
  ])('%s is %s', (text, title) => expect(classifyPlaybackError(text).title).toBe(title));

  it('shows the error, retry and failover together, and loading only without retry or failover', () => {
    const { container, rerender } = render(
      <PreviewOverlays error="404 gone" retryState={{ isRetrying: true, countdown: 0, attempt: 2, maxRetries: 5 }}
        failoverState={{ isFailingOver: false }} loadingState="loading" channelName="One" />,
    );
    expect(container.querySelector('.video-error-overlay.small')).toBeTruthy();
    expect(screen.getByText('Reconnecting…')).toBeTruthy();
    expect(screen.getByText('Attempt 2 of 5')).toBeTruthy();
    expect(container.querySelector('.channel-loading-overlay')).toBeNull();
    rerender(<PreviewOverlays loadingState="unavailable" channelName="One" />);
    expect(container.querySelector('.channel-loading-overlay.state-unavailable')).toBeTruthy();
    expect(screen.getByText("'One' is currently unavailable")).toBeTruthy();
  });

  it('numbers the backup only from the second one', () => {
    const { rerender } = render(<FailoverOverlay failoverState={{ isFailingOver: true, toChannelName: 'B', attempt: 1 }} />);
    expect(screen.queryByText(/Backup #/)).toBeNull();
    rerender(<FailoverOverlay failoverState={{ isFailingOver: true, toChannelName: 'B', attempt: 2 }} />);
    expect(screen.getByText('Backup #2')).toBeTruthy();
  });
});

describe('the information panel failover widget', { timeout: 60_000 }, () => {
  const PLAYING = { stream_id: 's1_1', source_id: 's1', name: 'Alpha News' };
  beforeAll(async () => {
    installSqlService(file, commands);
    await db.execute("INSERT INTO failover_groups (group_id, name, created_at) VALUES ('g-news', 'News Pair', 1)");
    await db.execute("INSERT INTO failover_group_members (group_id, stream_id, priority) VALUES ('g-news', 's1_1', 0), ('g-news', 's1_2', 1)");
  });
  afterAll(async () => {
    installSqlService(file, commands);
    await db.execute('DELETE FROM failover_group_members');
    await db.execute('DELETE FROM failover_groups');
    useSettingsStore.setState({ showFailoverLiveTvWidget: true });
  });

  it('shows the playing channel\'s group as "Backup" and plays a member without turning to the primary', async () => {
    const { onPlayChannel } = renderGuide({ playback: { currentChannel: PLAYING, playing: true } });
    const button = await screen.findByRole('button', { name: 'Failover Group: News Pair (2 available)' }, SLOW);
    expect(within(document.querySelector('.guide-info-pane')).getByText('Backup')).toBeTruthy();
    fireEvent.click(button);
    fireEvent.click(screen.getByTitle('Switch to Beta Sport'));
    await waitFor(() => expect(onPlayChannel).toHaveBeenCalledTimes(1), SLOW);
    expect(onPlayChannel.mock.calls[0][0]).toMatchObject({ stream_id: 's1_2', name: 'Beta Sport' });
    expect(onPlayChannel.mock.calls[0].slice(1)).toEqual([false, null, true]);

    fireEvent.click(screen.getByRole('button', { name: 'Manage Failover Groups' }));
    expect(await screen.findByRole('dialog', { name: 'Failover Groups' }, SLOW)).toBeTruthy();
    expect(await screen.findByText('1 groups • 2 streams', undefined, SLOW)).toBeTruthy();
  });

  it('stays hidden when the guide widget is switched off', async () => {
    useSettingsStore.setState({ showFailoverLiveTvWidget: false });
    renderGuide({ playback: { currentChannel: PLAYING, playing: true } });
    await screen.findByText('Morning Live', undefined, SLOW);
    expect(screen.queryByRole('button', { name: /Failover Group/ })).toBeNull();
  });
});
