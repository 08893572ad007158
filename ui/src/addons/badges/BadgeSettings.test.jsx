import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import '../../i18n/index.js';
import BadgeSettings, { NUVIO_BADGE_KEYS } from './BadgeSettings.jsx';
import { normalizeBadgeSources } from './sources.js';

const flush = () => act(async () => { for (let i = 0; i < 5; i += 1) await Promise.resolve(); });

// The block over a values object that follows its own changes, as the panel's copies do.
function renderBlock(initial = {}, props = {}) {
  let values = { badgeSources: normalizeBadgeSources([]), ...initial };
  const onChange = vi.fn();
  const view = render(<BadgeSettings settings={values} onChange={onChange} {...props} />);
  onChange.mockImplementation((key, value) => {
    values = { ...values, [key]: value };
    view.rerender(<BadgeSettings settings={values} onChange={onChange} {...props} />);
  });
  return { onChange, values: () => values };
}

const sourceRows = () => screen.getAllByRole('listitem').filter((item) => item.classList.contains('badge-source'));

describe('the badge settings block', () => {
  it('hides its controls while badges are off and scales its live preview', () => {
    const { onChange } = renderBlock({ showStremioStreamBadges: false });
    expect(screen.queryByText('LIVE PREVIEW')).toBeNull();
    fireEvent.click(screen.getByLabelText('Enable Badges'));
    expect(onChange).toHaveBeenCalledWith('showStremioStreamBadges', true);
    expect(screen.getByText('Badge Scale (100%)')).toBeTruthy();
    fireEvent.change(screen.getByLabelText('Badge Scale (100%)'), { target: { value: '140' } });
    expect(onChange).toHaveBeenLastCalledWith('stremioBadgeSize', 140);
    const preview = screen.getByText('LIVE PREVIEW').parentElement;
    expect(within(preview).getAllByRole('img').map((image) => image.getAttribute('alt'))).toEqual(['4K', 'DV', 'Atmos', '5.1']);
    expect(preview.querySelector('.stream-badges').style.getPropertyValue('--badge-scale')).toBe('1.4');
  });

  it('writes the keys of the page it stands for', () => {
    const { onChange } = renderBlock({ nuvioBadgeSources: [] }, { keys: NUVIO_BADGE_KEYS });
    fireEvent.change(screen.getByLabelText('Badge Position'), { target: { value: 'top' } });
    fireEvent.click(screen.getByLabelText('Show File Size Badges'));
    expect(onChange.mock.calls).toEqual([['nuvioStreamBadgePlacement', 'top'], ['nuvioShowFileSizeBadges', false]]);
  });

  it('imports pasted rules, and marks a filter whose pattern does not compile in its preview', async () => {
    const { values } = renderBlock();
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('Enter a badge JSON URL or paste the JSON content.');

    const rules = { filters: [{ name: 'Good', pattern: 'good' }, { name: 'Broken', pattern: '(?i)[a-' }], groups: [] };
    fireEvent.change(screen.getByPlaceholderText('Or paste badge JSON directly...'), { target: { value: JSON.stringify(rules) } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await flush();
    expect(values().badgeSources.map((source) => source.name)).toEqual(['Default', 'Pasted Rule 1']);
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.getByPlaceholderText('Or paste badge JSON directly...').value).toBe('');

    const pasted = sourceRows()[1];
    expect(pasted.textContent).toContain('2 filters · 0 groups');
    fireEvent.click(within(pasted).getByRole('button', { name: /Pasted Rule 1/ }));
    expect(within(pasted).getByText('PREVIEW BADGES (2)')).toBeTruthy();
    expect(within(pasted).getByText('Good').className).not.toContain('is-broken');
    expect(within(pasted).getByText('Broken').className).toContain('is-broken');
    expect(within(pasted).getByLabelText(/Broken: this pattern is not a valid regular expression/)).toBeTruthy();
  });

  it('shows why an address could not be imported', async () => {
    const fetchFile = vi.fn(async () => ({ ok: false, status: 404 }));
    renderBlock({}, { fetchFile });
    const address = screen.getByPlaceholderText(/Fusion Badge JSON URL/);
    fireEvent.change(address, { target: { value: 'file:///etc/passwd' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('URL must start with http:// or https://');
    fireEvent.change(address, { target: { value: 'https://paste.test/raw/x' } });
    fireEvent.click(screen.getByRole('button', { name: 'Import' }));
    await flush();
    expect(screen.getByRole('alert').textContent).toBe('HTTP 404');
    expect(address.value).toBe('https://paste.test/raw/x');
  });

  it('switches sources on and off and deletes all but the default', () => {
    const mine = { url: 'https://a.test/r.json', name: 'r.json', isActive: true, payload: { filters: [], groups: [] } };
    const { values } = renderBlock({ badgeSources: normalizeBadgeSources([mine]) });
    const [builtIn, imported] = sourceRows();
    expect(within(builtIn).queryByRole('button', { name: 'Delete' })).toBeNull();
    expect(builtIn.textContent).toContain('24 filters · 5 groups');
    fireEvent.click(within(builtIn).getByRole('button', { name: 'Active' }));
    expect(values().badgeSources[0].isActive).toBe(false);
    expect(within(sourceRows()[0]).getByRole('button', { name: 'Inactive' })).toBeTruthy();
    fireEvent.click(within(imported).getByRole('button', { name: 'Delete' }));
    expect(values().badgeSources.map((source) => source.name)).toEqual(['Default']);
  });
});
