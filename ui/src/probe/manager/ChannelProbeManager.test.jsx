import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import { openLibrary } from '../../test/libraryHarness.js';
import ChannelProbeManager from './ChannelProbeManager.jsx';

beforeAll(() => {
  HTMLElement.prototype.getBoundingClientRect = function rect() {
    return { left: 0, top: 0, x: 0, y: 0, width: 900, height: 600, right: 900, bottom: 600 };
  };
  for (const name of ['offsetHeight', 'clientHeight']) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get: () => 600 });
  }
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 900 });
});

const channel = (id, extra = {}) => ({ stream_id: id, source_id: 'm', name: `Channel ${id}`, enabled: true, direct_url: `http://127.0.0.1:9/${id}`, ...extra });

function setUp({ channels = ['a', 'b', 'c', 'd', 'e', 'f'].map((id) => channel(id)), services: extra = {}, props = {} } = {}) {
  const scans = [];
  const client = {
    checkProbeFfmpegStatus: vi.fn(async () => ({ available: true })),
    runChannelProbe: vi.fn(async (inputs, options, handlers) => {
      const handle = { pause: vi.fn(async () => {}), resume: vi.fn(async () => {}), cancel: vi.fn(async () => {}), cleanup: vi.fn(async () => {}) };
      scans.push({ inputs, options, handlers, handle });
      return handle;
    }),
    probeSingleStream: vi.fn(),
    saveProbeMetadata: vi.fn(async () => 0),
  };
  const services = {
    client,
    query: vi.fn(async () => []),
    getSources: async () => [{ id: 'm', name: 'Main', type: 'm3u' }],
    bulkUpdateChannels: vi.fn(async () => 0),
    updateFailoverMemberPriorities: vi.fn(async () => 0),
    saveCsvFile: vi.fn(async () => ({ success: true, data: { filePath: '/tmp/r.csv' } })),
    saveJsonFile: vi.fn(async () => ({ canceled: true })),
    saveM3UFile: vi.fn(async () => ({ canceled: true })),
    resolvePlayUrl: vi.fn(async (_sourceId, url) => ({ url })),
    openExternalUrl: vi.fn(async () => {}),
    globalUserAgent: () => '',
    storage: null,
    now: () => new Date(Date.UTC(2024, 4, 1)),
    sportsLinks: null,
    ...extra,
  };
  const onClose = vi.fn();
  render(<ChannelProbeManager isOpen onClose={onClose} initialChannels={channels} services={services} {...props} />);
  return { services, client, scans, onClose };
}

async function scanWith(scans, results) {
  const scan = scans.at(-1);
  await act(async () => {
    scan.handlers.onBatch(results);
    scan.handlers.onFinished({ total: results.length });
  });
}

const result = (id, status, extra = {}) => ({ stream_id: id, source_id: 'm', name: `Channel ${id}`, status, url: `http://127.0.0.1:9/${id}`, ...extra });
const FIVE_FAILED = [
  result('a', 'dead'), result('b', 'dead'), result('c', 'dead'), result('d', 'geoblocked'), result('e', 'geoblocked'),
  result('f', 'alive', { quality_label: '1080p' }),
];

async function probeOnce(scans) {
  await screen.findByText('6 Channels');
  fireEvent.click(screen.getByRole('button', { name: 'Start Probe' }));
  await waitFor(() => expect(scans).toHaveLength(1));
  await scanWith(scans, FIVE_FAILED);
}

describe('ChannelProbeManager', () => {
  it('starts a scan of the target channels with the chosen options', async () => {
    const { scans } = setUp();
    await waitFor(() => expect(screen.getByText('6 Channels')).toBeTruthy());
    // A second click while the inputs are built starts nothing more.
    fireEvent.click(screen.getByRole('button', { name: 'Start Probe' }));
    fireEvent.click(screen.getByRole('button', { name: 'Start Probe' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Stop' })).toBeTruthy());
    expect(scans).toHaveLength(1);
    expect(scans[0].inputs.map((input) => input.stream_id)).toEqual(['a', 'b', 'c', 'd', 'e', 'f']);
    expect(scans[0].options).toEqual({ concurrency: 1, timeout_secs: 8, max_retries: 3, measure_bitrate: false, auto_save_badges: true });
    await scanWith(scans, FIVE_FAILED);
    expect(screen.getByText('1 alive (17%), 3 dead')).toBeTruthy();
    expect(screen.getByText('Probe Completed')).toBeTruthy();
  });

  it('Rerun Dead counts the dead and probes every failed stream, keeping the other results', async () => {
    const { scans } = setUp();
    await probeOnce(scans);
    const [rerun] = screen.getAllByRole('button', { name: 'Rerun Dead (3)' });
    fireEvent.click(rerun);
    await waitFor(() => expect(scans).toHaveLength(2));
    expect(scans[1].inputs.map((input) => input.stream_id)).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(screen.getByRole('tab', { name: 'All (6)' })).toBeTruthy();
  });

  it('disables the dead channels in one write and says when it fails', async () => {
    const bulkUpdateChannels = vi.fn(async () => { throw new Error('disk full'); });
    const { scans } = setUp({ services: { bulkUpdateChannels } });
    await probeOnce(scans);
    fireEvent.click(screen.getByRole('button', { name: 'Disable Dead Channels (3)' }));
    fireEvent.click(screen.getByRole('button', { name: 'Disable 3 Channels' }));
    await screen.findByText('The channels could not be changed: disk full');
    expect(bulkUpdateChannels).toHaveBeenCalledTimes(1);
    expect(bulkUpdateChannels).toHaveBeenCalledWith(['a', 'b', 'c'].map((streamId) => ({ streamId, enabled: false })));
  });

  it.each([
    ['an http address', 'http://127.0.0.1:9/f', true],
    ['a file address', 'file:///etc/passwd', false],
    ['a script address', 'javascript:alert(1)', false],
  ])('Play preview without a player handler opens %s only when it is on the web', async (_, url, opened) => {
    const resolvePlayUrl = vi.fn(async () => ({ url }));
    const { scans, services } = setUp({ services: { resolvePlayUrl } });
    await probeOnce(scans);
    const row = document.querySelector('[data-stream-id="f"]');
    fireEvent.click(within(row).getByRole('button', { name: 'Play preview' }));
    await waitFor(() => expect(resolvePlayUrl).toHaveBeenCalled());
    await act(async () => {});
    expect(services.openExternalUrl.mock.calls).toEqual(opened ? [[url]] : []);
  });

  it('Play preview with a handler plays the whole channel row and closes', async () => {
    const onPlayChannel = vi.fn();
    const query = vi.fn(async (sql, values) => (sql.startsWith('SELECT * FROM channels WHERE stream_id IN') && values[0] === 'b'
      ? [{ stream_id: 'b', source_id: 's', name: 'B', stream_icon: 'http://127.0.0.1:9/b.png' }] : []));
    const { scans, onClose } = setUp({ props: { onPlayChannel }, services: { query } });
    await probeOnce(scans);
    fireEvent.click(within(document.querySelector('[data-stream-id="b"]')).getByRole('button', { name: 'Play preview' }));
    await waitFor(() => expect(onPlayChannel).toHaveBeenCalledWith(expect.objectContaining({ stream_id: 'b', stream_icon: 'http://127.0.0.1:9/b.png' })));
    expect(onClose).toHaveBeenCalled();
  });

  it('exports: a cancelled save shows nothing, a saved CSV says where', async () => {
    const { scans, services, onClose } = setUp();
    await probeOnce(scans);
    fireEvent.click(screen.getByRole('button', { name: 'Export Report...' }));
    // A click beside the question dismisses only the question.
    fireEvent.mouseDown(document.querySelector('.probe-dialog-backdrop'));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Export Report...' }));
    fireEvent.click(screen.getByRole('button', { name: /JSON Diagnostics/ }));
    await waitFor(() => expect(services.saveJsonFile).toHaveBeenCalled());
    expect(services.saveJsonFile.mock.calls[0][1]).toBe('channel_health_report_2024-05-01.json');
    expect(screen.queryByRole('alertdialog')).toBeNull();

    fireEvent.click(screen.getByRole('button', { name: 'Export Report...' }));
    fireEvent.click(screen.getByRole('button', { name: /CSV Spreadsheet/ }));
    await screen.findByText('Saved CSV report to: /tmp/r.csv');
    expect(services.saveCsvFile.mock.calls[0][1]).toBe('channel_health_report_2024-05-01');
  });

  it('closing while a scan runs asks, and Run in Background keeps the scan', async () => {
    const { scans, onClose } = setUp();
    await screen.findByText('6 Channels');
    fireEvent.click(screen.getByRole('button', { name: 'Start Probe' }));
    await waitFor(() => expect(scans).toHaveLength(1));
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Run in Background' }));
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(scans[0].handle.cancel).not.toHaveBeenCalled();
  });

  it.each([
    ['without the sports seam', null, false],
    ['with it', { leagues: async () => [{ id: 'nfl', name: 'NFL' }], streamIds: async () => [] }, true],
  ])('offers the team-linked scope only %s', async (_, sportsLinks, shown) => {
    setUp({ services: { sportsLinks } });
    await screen.findByText('6 Channels');
    expect(screen.queryByRole('option', { name: 'Sports Linked Channels' }) !== null).toBe(shown);
  });

  it('sorts every failover group by quality in one write after showing the new order', async () => {
    const { db, file } = await openLibrary();
    file.exec(`
      INSERT INTO channels (stream_id, source_id, name, enabled) VALUES ('p', 'm', 'Plain', 1), ('h', 'm', 'Sharp', 1);
      INSERT INTO failover_group_members (id, group_id, stream_id, priority) VALUES (1, 'g', 'p', 0), (2, 'g', 'h', 1);
      INSERT INTO channelMetadata (stream_id, source_id, resolution_width, resolution_height) VALUES ('h', 'm', 1920, 1080);
    `);
    const { services } = setUp({ services: { query: (sql, values) => db.query(sql, values) } });
    fireEvent.change(await screen.findByRole('combobox', { name: 'Target Channels' }), { target: { value: 'failover' } });
    await screen.findByText('2 Channels');
    fireEvent.click(screen.getByRole('button', { name: 'Sort Failover Groups by Quality' }));
    const preview = await screen.findByText('New channel order');
    expect([...preview.parentElement.querySelectorAll('li > span:first-child')].map((node) => node.textContent)).toEqual(['Sharp', 'Plain']);
    fireEvent.click(screen.getByRole('button', { name: 'Sort Channels' }));
    await screen.findByRole('button', { name: '✓ Sorted by Quality' });
    expect(services.updateFailoverMemberPriorities.mock.calls).toEqual([[[{ id: 2, priority: 0 }, { id: 1, priority: 1 }]]]);
  });
});
