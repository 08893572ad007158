import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import '../../i18n/index.js';
import { useUIStore } from '../../uiState/uiStore.js';
import ChannelScheduleDialog from './ChannelScheduleDialog.jsx';

const MIN = 60_000;
const TEN = new Date(2026, 2, 10, 10, 0).getTime();
const clock = () => TEN;
const iso = (ms) => new Date(ms).toISOString();
const prog = (id, start, minutes, extra = {}) => ({
  id, stream_id: 's1', title: id, start: iso(start), end: iso(start + minutes * MIN), raw_start: iso(start), ...extra,
});
// Yesterday evening, then today in half hours with an hour from 09:30, running at 10:00.
const DAY_START = new Date(2026, 2, 10).getTime();
const halfHours = (name, from, count) => Array.from({ length: count }, (_, i) => prog(`${name} ${i}`, from + i * 30 * MIN, 30));
const TODAY = [
  ...halfHours('today', DAY_START, 19),
  prog('morning show', DAY_START + 19 * 30 * MIN, 60),
  ...halfHours('later', DAY_START + 21 * 30 * MIN, 27),
];
const SCHEDULE = [prog('yesterday late', DAY_START - 60 * MIN, 60), ...TODAY];
const CHANNEL = { stream_id: 's1', name: 'News One', source_id: 'src', tv_archive: 1 };

// Layout for jsdom: a 400 px list, 48 px day rows and 62 px cards; a scroll moves the list and tells it.
const heightOf = (node) => {
  if (node.classList?.contains('vap-list')) return 400;
  if (node.classList?.contains('virtual-list__row')) return node.querySelector('.vap-day') ? 48 : 62;
  return 300;
};
const saved = {};
beforeAll(() => {
  saved.rect = HTMLElement.prototype.getBoundingClientRect;
  HTMLElement.prototype.getBoundingClientRect = function rect() {
    const height = heightOf(this);
    return { left: 0, top: 0, x: 0, y: 0, width: 600, height, right: 600, bottom: height };
  };
  for (const name of ['offsetHeight', 'clientHeight']) {
    Object.defineProperty(HTMLElement.prototype, name, { configurable: true, get() { return heightOf(this); } });
  }
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 600 });
  Object.defineProperty(HTMLElement.prototype, 'scrollHeight', {
    configurable: true, get() { return parseFloat(this.querySelector('.virtual-list__inner')?.style.height) || heightOf(this); },
  });
  HTMLElement.prototype.scrollTo = function scrollTo({ top }) {
    this.scrollTop = top;
    this.dispatchEvent(new Event('scroll'));
  };
  useUIStore.setState({ epgClockFormat: '24h' });
});
afterAll(() => {
  HTMLElement.prototype.getBoundingClientRect = saved.rect;
  for (const name of ['offsetHeight', 'clientHeight', 'clientWidth', 'scrollHeight']) delete HTMLElement.prototype[name];
  delete HTMLElement.prototype.scrollTo;
});

function openDialog(props = {}) {
  const onClose = vi.fn();
  const onCatchup = vi.fn();
  const view = render(
    <ChannelScheduleDialog open channel={CHANNEL} clock={clock} load={async () => SCHEDULE} onClose={onClose} onCatchup={onCatchup} {...props} />,
  );
  return { ...view, onClose, onCatchup };
}

const cardOf = (title) => screen.getByText(title, { selector: '.vap-card__title > span' }).closest('.vap-card');
const translateOf = (row) => Number(/translateY\((-?[\d.]+)px\)/.exec(row.style.transform)[1]);

describe('the channel schedule dialog', () => {
  it('opens at 10:00 on today with the 09:30 card in the middle of the list', async () => {
    openDialog();
    const today = await screen.findByRole('button', { name: /^Today/ });
    expect(today.getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByRole('button', { name: /^Yesterday/ }).getAttribute('aria-pressed')).toBe('false');
    const list = document.querySelector('.vap-list');
    await waitFor(() => expect(list.scrollTop).toBeGreaterThan(0));
    const middle = list.scrollTop + 200;
    const row = await waitFor(() => {
      const found = [...list.querySelectorAll('.virtual-list__row')]
        .find((r) => translateOf(r) <= middle && middle < translateOf(r) + 62);
      expect(found).toBeTruthy();
      return found;
    });
    expect(within(row).getByText('morning show', { selector: '.vap-card__title > span' })).toBeTruthy();
    expect(row.querySelector('.vap-card').className).toContain('is-current');
  });

  it.each([
    ['an ended programme replays and closes the dialog', 'today 18', true],
    ['the running programme is not clickable', 'morning show', false],
    ['a later programme is not clickable', 'later 0', false],
  ])('on a catch-up channel, %s', async (_, title, clickable) => {
    const { onCatchup, onClose } = openDialog();
    const card = await waitFor(() => cardOf(title));
    expect(card.classList.contains('clickable')).toBe(clickable);
    fireEvent.click(card);
    if (clickable) {
      expect(onCatchup).toHaveBeenCalledWith(CHANNEL, title, DAY_START + 18 * 30 * MIN, 30, '');
      expect(onClose).toHaveBeenCalled();
    } else {
      expect(onCatchup).not.toHaveBeenCalled();
    }
  });

  it('offers to clear the search and to search all days when today has no match', async () => {
    openDialog();
    await screen.findByRole('button', { name: /^Today/ });
    fireEvent.change(screen.getByPlaceholderText('Search programs by title or description...'), { target: { value: 'yesterday' } });
    expect(screen.getByText('No matching programs found')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Search across all days' }));
    expect(await screen.findByText('yesterday late', { selector: '.vap-card__title > span' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Clear' }));
    expect(screen.getByRole('button', { name: /^All/ }).getAttribute('aria-pressed')).toBe('true');
  });

  it('keeps the day of the first visible row on top of All as it scrolls', async () => {
    openDialog();
    await screen.findByRole('button', { name: /^Today/ });
    fireEvent.click(screen.getByRole('button', { name: /^All/ }));
    const sticky = () => document.querySelector('.vap-day--sticky .vap-day__tag')?.textContent;
    // All opens at the running card, which is today's.
    await waitFor(() => expect(sticky()).toBe('Today'));
    act(() => document.querySelector('.vap-list').scrollTo({ top: 0 }));
    await waitFor(() => expect(sticky()).toBe('Yesterday'));
  });

  it('hands the programme menu its place and keeps Escape for it while it is open', async () => {
    const menus = [];
    const renderProgramMenu = (menu) => {
      menus.push(menu);
      return <button type="button" onClick={menu.onClose}>menu of {menu.program.title}</button>;
    };
    const { onClose } = openDialog({ renderProgramMenu });
    const card = await waitFor(() => cardOf('later 0'));
    fireEvent.contextMenu(card, { clientX: 120, clientY: 340 });
    expect(menus.at(-1)).toMatchObject({ program: { title: 'later 0' }, channel: CHANNEL, position: { x: 120, y: 340 }, hasCatchup: true });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'menu of later 0' }));
    fireEvent.click(within(card).getByRole('button', { name: 'More options' }));
    expect(menus.at(-1).position).toEqual({ x: 0, y: 300 + 4 });
    fireEvent.click(screen.getByRole('button', { name: 'menu of later 0' }));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('reads the clock again every minute while open', async () => {
    vi.useFakeTimers({ toFake: ['setInterval'] });
    try {
      const time = { now: DAY_START + 10 * 60 * MIN + 29 * MIN };
      openDialog({ clock: () => time.now });
      await waitFor(() => expect(cardOf('morning show').classList.contains('is-current')).toBe(true));
      time.now += 2 * MIN;
      act(() => vi.advanceTimersByTime(60_000));
      expect(cardOf('morning show').classList.contains('is-current')).toBe(false);
      expect(cardOf('later 0').classList.contains('is-current')).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it('keeps the newer channel when the older read answers last', async () => {
    const pending = {};
    const load = (streamId) => new Promise((resolve) => { pending[streamId] = resolve; });
    const { rerender } = render(<ChannelScheduleDialog open channel={CHANNEL} clock={clock} load={load} onClose={() => {}} />);
    const other = { ...CHANNEL, stream_id: 's2', name: 'Sport Two' };
    rerender(<ChannelScheduleDialog open channel={other} clock={clock} load={load} onClose={() => {}} />);
    await waitFor(() => expect(Object.keys(pending).sort()).toEqual(['s1', 's2']));
    await act(async () => pending.s2([prog('match', TEN - 15 * MIN, 120, { stream_id: 's2' })]));
    await act(async () => pending.s1(SCHEDULE));
    expect(await screen.findByText('match', { selector: '.vap-card__title > span' })).toBeTruthy();
    expect(screen.queryByText('morning show', { selector: '.vap-card__title > span' })).toBeNull();
    expect(screen.getByText('1 day • 1 program')).toBeTruthy();
  });
});
