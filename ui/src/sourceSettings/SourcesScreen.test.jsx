import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import '../i18n/index.js';
import SourcesScreen from './SourcesScreen.jsx';

// The screen only places its tabs; each tab is tested on its own.
vi.mock('./SourcesTab.jsx', () => ({ default: ({ editSourceId }) => <p className="shown">{`playlist sources ${editSourceId ?? '-'}`}</p> }));
vi.mock('./EpgSourcesTab.jsx', () => ({ default: () => <p className="shown">global links</p> }));
vi.mock('./DataRefreshTab.jsx', () => ({ default: () => <p className="shown">refresh settings</p> }));
vi.mock('./StalkerPrefsTab.jsx', () => ({ default: () => <p className="shown">stalker preferences</p> }));
vi.mock('./GlobalUserAgentTab.jsx', () => ({ default: () => <p className="shown">global user agent</p> }));

const selected = () => screen.getAllByRole('tab').filter((tab) => tab.getAttribute('aria-selected') === 'true').map((tab) => tab.textContent);
const shown = () => [...document.querySelectorAll('.shown')].map((node) => node.textContent);

describe('the sources screen', () => {
  it.each([
    [null, 'Playlist Sources', 'playlist sources -'],
    ['source', 'Playlist Sources', 'playlist sources -'],
    ['epg', 'EPG Sources', 'global links'],
    ['refresh', 'Data Refresh', 'refresh settings'],
    ['stalker_prefs', 'Stalker Preferences', 'stalker preferences'],
    ['useragent', 'Global User-Agent', 'global user agent'],
    ['search', 'Playlist Sources', 'playlist sources -'],
  ])('opened on sub-tab %s shows %s', (subTab, label, content) => {
    render(<SourcesScreen initialSubTab={subTab} />);
    expect(selected()).toEqual([label]);
    expect(shown()).toEqual([content]);
  });

  it('switches tabs and hands the source to edit to the playlist sources', () => {
    render(<SourcesScreen editSourceId="s1" initialSubTab="epg" />);
    fireEvent.click(screen.getByRole('tab', { name: 'Playlist Sources' }));
    expect(shown()).toEqual(['playlist sources s1']);
    fireEvent.click(screen.getByRole('tab', { name: 'Global User-Agent' }));
    expect([selected(), shown()]).toEqual([['Global User-Agent'], ['global user agent']]);
  });
});
