import { afterEach, describe, expect, it } from 'vitest';
import { act, fireEvent, render, screen } from '@testing-library/react';
import i18n from '../../../i18n/index.js';
import { SETTINGS_TABS } from '../tabs.js';
import { SETTINGS_SEARCH_INDEX } from './entries.js';
import { groupResults, highlightLabel, searchSettings } from './search.js';
import SettingsSearch from './SettingsSearch.jsx';

const find = (query) => groupResults(searchSettings(SETTINGS_SEARCH_INDEX, query))
  .map((group) => [group.tabId, group.entries.map((entry) => entry.label)]);

describe('the settings index', () => {
  it('holds 237 entries with unique ids, each leading to a panel tab, and none for Nuvio or Simkl', () => {
    expect(SETTINGS_SEARCH_INDEX).toHaveLength(237);
    expect(SETTINGS_SEARCH_INDEX.filter((entry) => entry.description)).toHaveLength(151);
    expect(SETTINGS_SEARCH_INDEX.filter((entry) => entry.subTabId)).toHaveLength(121);
    expect(new Set(SETTINGS_SEARCH_INDEX.map((entry) => entry.id)).size).toBe(237);
    for (const entry of SETTINGS_SEARCH_INDEX) expect(SETTINGS_TABS).toContain(entry.tabId);
    const tabsWithEntries = new Set(SETTINGS_SEARCH_INDEX.map((entry) => entry.tabId));
    expect(SETTINGS_TABS.filter((tab) => !tabsWithEntries.has(tab))).toEqual(['nuvio', 'simkl']);
    // Each tab with entries has exactly one entry standing for the tab itself.
    for (const tab of tabsWithEntries) {
      expect(SETTINGS_SEARCH_INDEX.filter((entry) => entry.id === `${tab}-tab`)).toHaveLength(1);
    }
  });
});

describe('searching settings', () => {
  it.each([
    ['proxy', [['proxy', ['Proxy Settings', 'SOCKS5 Proxy Server', 'Proxy Username', 'Proxy Password']]]],
    ['tray', [['ui', ['Minimize to tray when closing', 'Launch to tray on startup']]]],
    ['GPU', [
      ['playback', ['Enable Hardware Video Acceleration (--hwdec=auto)', 'Enable Popout Hardware Video Acceleration (--hwdec=auto)']],
      ['optimization', ['Enable GPU Hardware Acceleration', 'Disable Glass Backdrop Blur', 'Disable EPG Card Shadows & Transitions']],
    ]],
    ['language', [['subtitles', ['Default Subtitle Language', 'Default Audio Language']], ['ui', ['Language']]]],
    ['   ', []],
    ['', []],
    // Only texts in the other languages hold this word.
    ['langue', []],
    [' search results', [['livetv', ['Max search results', 'Search results order']]]],
  ])('"%s" finds the right entries, grouped by tab in index order', (query, expected) => {
    expect(find(query)).toEqual(expected);
  });

  it('marks the first match of the label, whatever its case, and leaves a description match plain', () => {
    expect(highlightLabel('Enable GPU Hardware Acceleration', 'gpu')).toEqual([
      { text: 'Enable ', match: false }, { text: 'GPU', match: true }, { text: ' Hardware Acceleration', match: false },
    ]);
    expect(highlightLabel('Proxy Password', 'proxy')).toEqual([{ text: 'Proxy', match: true }, { text: ' Password', match: false }]);
    expect(highlightLabel('Disable Glass Backdrop Blur', 'GPU')).toEqual([{ text: 'Disable Glass Backdrop Blur', match: false }]);
  });
});

describe('the search box', () => {
  afterEach(async () => {
    await act(() => i18n.changeLanguage('en'));
  });

  const type = (text) => fireEvent.change(screen.getByPlaceholderText('Search settings...'), { target: { value: text } });

  it('shows translated group headings, highlights only label matches and hands over the chosen entry', () => {
    const chosen = [];
    render(<SettingsSearch onChoose={(tab, subTab) => chosen.push([tab, subTab])} />);
    type('GPU');
    const groups = [...document.querySelectorAll('.settings-search-group-label')].map((node) => node.textContent);
    expect(groups).toEqual(['Playback', 'Optimization']);
    expect([...document.querySelectorAll('.settings-search-highlight')].map((node) => node.textContent)).toEqual(['GPU']);
    fireEvent.click(screen.getByText('Enable Popout Hardware Video Acceleration (--hwdec=auto)'));
    expect(chosen).toEqual([['playback', 'popout']]);
    expect(screen.getByPlaceholderText('Search settings...').value).toBe('');
    expect(document.querySelector('.settings-search-results')).toBeNull();
  });

  it('shows the language entry in the interface language and closes on Escape and on a press outside', async () => {
    i18n.addResource('fr', 'settings', 'languageLabel', 'Langue');
    i18n.addResource('fr', 'settings', 'tabs.ui', 'Interface');
    await act(() => i18n.changeLanguage('fr'));
    render(<><SettingsSearch onChoose={() => {}} /><p>outside</p></>);
    type('language');
    const labels = [...document.querySelectorAll('.settings-search-item-label')].map((node) => node.textContent);
    expect(labels).toEqual(['Default Subtitle Language', 'Default Audio Language', 'Langue']);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(document.querySelector('.settings-search-results')).toBeNull();
    type('tray');
    expect(document.querySelectorAll('.settings-search-item')).toHaveLength(2);
    fireEvent.mouseDown(screen.getByText('outside'));
    expect(document.querySelector('.settings-search-results')).toBeNull();
  });
});
