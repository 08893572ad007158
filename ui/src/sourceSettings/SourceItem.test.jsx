import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import '../i18n/index.js';
import SourceItem from './SourceItem.jsx';

const NOW = Date.parse('2024-05-01T12:00:00Z');
const source = { id: 's1', name: 'Provider', type: 'xtream', enabled: true };
const noop = () => {};

function lastSyncRow(meta) {
  const { container } = render(
    <ul>
      <SourceItem source={source} meta={meta} now={NOW} onToggle={noop} onSync={noop} onCategories={noop} onEdit={noop} onDelete={noop} />
    </ul>,
  );
  const row = container.querySelector('.source-last-sync');
  return { text: row.textContent, failed: row.classList.contains('failed') };
}

describe('the source card\'s last sync', () => {
  const justNow = new Date(NOW - 5_000).toISOString();
  it.each([
    ['a sync that failed just now', { last_synced: justNow, error: 'Connection refused' },
      { text: 'Last sync failed: Connection refused', failed: true }],
    ['a failure the page knows how to say', { last_synced: justNow, error: 'Stream parse EPG failed: bad tag at 3' },
      { text: 'Last sync failed: Failed to parse EPG', failed: true }],
    ['a sync that worked', { last_synced: justNow, error: '' }, { text: 'Last sync: Just now', failed: false }],
    ['a sync without a recorded error', { last_synced: new Date(NOW - 2 * 3_600_000).toISOString(), error: null },
      { text: 'Last sync: 2 hours ago', failed: false }],
    ['a blank error', { last_synced: justNow, error: '  ' }, { text: 'Last sync: Just now', failed: false }],
    ['no sync yet', undefined, { text: 'Last sync: Never synced', failed: false }],
  ])('%s', (_, meta, expected) => {
    expect(lastSyncRow(meta)).toEqual(expected);
  });
});
