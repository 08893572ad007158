import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import JellyfinView, { TEXTS, hostRect } from './JellyfinView.jsx';

function fakeBridge(overrides = {}) {
  return {
    openJellyfinEmbed: vi.fn(() => Promise.resolve(null)),
    resizeJellyfinEmbed: vi.fn(() => Promise.resolve(null)),
    closeJellyfinEmbed: vi.fn(() => Promise.resolve(null)),
    setJellyfinEmbedVisible: vi.fn(() => Promise.resolve(null)),
    isJellyfinEmbedOpen: vi.fn(() => Promise.resolve(false)),
    confirmJellyfinPlayback: vi.fn(() => Promise.resolve(null)),
    reenableJellyfinEmbed: vi.fn(() => Promise.resolve(null)),
    authenticateJellyfin: vi.fn(() => Promise.resolve(null)),
    ...overrides,
  };
}

function mount({ settings = {}, bridge = fakeBridge(), visible = true, onPlay = vi.fn() } = {}) {
  const handlers = {};
  const listen = vi.fn((event, handler) => {
    handlers[event] = handler;
    return Promise.resolve(() => {});
  });
  let resized = null;
  const shellWindow = () => ({ onResized: (handler) => { resized = handler; return Promise.resolve(() => {}); } });
  const store = { getSettings: vi.fn(async () => ({ success: true, data: settings })), updateSettings: vi.fn(async () => {}) };
  const setChildFocus = vi.fn();
  const props = { bridge, listen, shellWindow, storage: () => store, setChildFocus, onPlay };
  const view = render(<JellyfinView {...props} visible={visible} />);
  return {
    ...view, bridge, handlers, store, setChildFocus, onPlay,
    resize: () => resized?.({ width: 1, height: 1 }),
    setVisible: (on) => view.rerender(<JellyfinView {...props} visible={on} />),
  };
}

const settle = () => act(async () => { await vi.advanceTimersByTimeAsync(0); });
const box = { left: 10, top: 80, width: 800, height: 500, right: 810, bottom: 580, x: 10, y: 80 };
const hostHasSize = () => vi.spyOn(Element.prototype, 'getBoundingClientRect').mockReturnValue(box);
const typeUrl = (text) => fireEvent.change(screen.getByPlaceholderText(TEXTS.urlPlaceholder), { target: { value: text } });
const connect = () => act(async () => { fireEvent.click(screen.getByText(TEXTS.connect)); await vi.advanceTimersByTimeAsync(0); });

describe('hostRect', () => {
  it('gives viewport pixels under the page zoom', () => {
    const host = document.createElement('div');
    vi.spyOn(host, 'getBoundingClientRect').mockReturnValue({ left: 16, top: 152, width: 1196.8, height: 523.2 });
    const rect = hostRect(host, 1.25);
    expect([rect.x, rect.y, rect.width, rect.height].map((v) => Math.round(v * 10) / 10)).toEqual([20, 190, 1496, 654]);
    expect(hostRect(host, 1)).toEqual({ x: 16, y: 152, width: 1196.8, height: 523.2 });
  });
});

describe('JellyfinView', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it.each([
    ['', TEXTS.noUrl],
    ['ftp://media.lan/', TEXTS.badUrl],
    ['media.lan:8096', TEXTS.badUrl],
    ['not a url', TEXTS.badUrl],
  ])('Connect with %j shows an error and stays idle', async (url, message) => {
    const { bridge } = mount();
    await settle();
    typeUrl(url);
    await connect();
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(screen.getByText(TEXTS.emptyTitle)).toBeTruthy();
    expect(bridge.authenticateJellyfin).not.toHaveBeenCalled();
  });

  it('a refused login shows the login error; an empty password skips the login', async () => {
    const { bridge, store } = mount();
    await settle();
    typeUrl('http://media.lan:8096');
    fireEvent.change(screen.getByPlaceholderText(TEXTS.userPlaceholder), { target: { value: 'ann' } });
    fireEvent.change(screen.getByPlaceholderText(TEXTS.passwordPlaceholder), { target: { value: 'wrong' } });
    await connect();
    expect(bridge.authenticateJellyfin).toHaveBeenCalledWith('http://media.lan:8096', 'ann', 'wrong');
    expect(screen.getByRole('alert').textContent).toBe(TEXTS.loginFailed);
    expect(store.updateSettings).not.toHaveBeenCalled();
    fireEvent.change(screen.getByPlaceholderText(TEXTS.passwordPlaceholder), { target: { value: '' } });
    await connect();
    expect(bridge.authenticateJellyfin).toHaveBeenCalledTimes(1);
    expect(screen.getByRole('status').textContent).toBe(TEXTS.connectedAs('ann'));
    expect(store.updateSettings.mock.calls.map(([patch]) => patch)).toEqual([{ jellyfinServerUrl: 'http://media.lan:8096' }, { jellyfinUsername: 'ann' }]);
  });

  it('a login shows the display name and opens the embed at the host', async () => {
    hostHasSize();
    const bridge = fakeBridge({ authenticateJellyfin: vi.fn(() => Promise.resolve({ token: 't', userId: 'u', displayName: 'Ann B' })) });
    mount({ bridge });
    await settle();
    typeUrl(' http://media.lan:8096 ');
    fireEvent.change(screen.getByPlaceholderText(TEXTS.userPlaceholder), { target: { value: 'ann' } });
    fireEvent.change(screen.getByPlaceholderText(TEXTS.passwordPlaceholder), { target: { value: 'pw' } });
    await connect();
    expect(screen.getByText('Ann B')).toBeTruthy();
    await act(async () => { await vi.advanceTimersByTimeAsync(120); });
    expect(bridge.openJellyfinEmbed).toHaveBeenCalledWith('http://media.lan:8096', { x: 10, y: 80, width: 800, height: 500 }, false);
  });

  it('a host of zero size: tries at 120, +400 and +1000 ms, then stops', async () => {
    const { bridge } = mount({ settings: { jellyfinServerUrl: 'http://media.lan:8096', jellyfinUsername: 'ann' } });
    await settle();
    expect(screen.getByPlaceholderText(TEXTS.userPlaceholder).value).toBe('ann');
    expect(screen.getByText(TEXTS.reload)).toBeTruthy();
    const host = document.querySelector('.jellyfin-frame-wrap');
    const measured = vi.spyOn(host, 'getBoundingClientRect');
    const tries = [];
    for (const step of [119, 1, 399, 1, 999, 1, 5000]) {
      await act(async () => { await vi.advanceTimersByTimeAsync(step); });
      tries.push(measured.mock.calls.length);
    }
    expect(tries).toEqual([0, 1, 1, 2, 2, 3, 3]);
    expect(bridge.openJellyfinEmbed).not.toHaveBeenCalled();
  });

  it('leaving hides the embed and blurs it; returning resizes and shows it; window resizes follow', async () => {
    hostHasSize();
    const bridge = fakeBridge({ isJellyfinEmbedOpen: vi.fn(() => Promise.resolve(true)) });
    const view = mount({ bridge, settings: { jellyfinServerUrl: 'http://media.lan:8096' } });
    await settle();
    view.setVisible(false);
    await settle();
    expect(view.setChildFocus).toHaveBeenCalledWith(false);
    expect(bridge.setJellyfinEmbedVisible).toHaveBeenLastCalledWith(false);
    view.resize();
    const resizedWhileHidden = bridge.resizeJellyfinEmbed.mock.calls.length;
    view.setVisible(true);
    await settle();
    expect(bridge.setJellyfinEmbedVisible).toHaveBeenLastCalledWith(true);
    view.resize();
    expect(bridge.resizeJellyfinEmbed.mock.calls.length).toBe(resizedWhileHidden + 2);
    expect(bridge.resizeJellyfinEmbed).toHaveBeenLastCalledWith({ x: 10, y: 80, width: 800, height: 500 });
  });

  it.each([
    ['taken', true, (bridge) => {
      expect(bridge.setJellyfinEmbedVisible).toHaveBeenLastCalledWith(false);
      expect(bridge.confirmJellyfinPlayback).toHaveBeenCalledWith('http://s/Videos/1/stream');
      expect(bridge.reenableJellyfinEmbed).not.toHaveBeenCalled();
      expect(screen.queryByRole('alert')).toBeNull();
    }],
    ['refused', false, (bridge) => {
      expect(bridge.reenableJellyfinEmbed).toHaveBeenCalledTimes(1);
      expect(bridge.confirmJellyfinPlayback).not.toHaveBeenCalled();
      expect(screen.getByRole('alert').textContent).toBe(TEXTS.handoffFailed);
    }],
  ])('a play request the player has %s', async (_name, answer, check) => {
    const onPlay = vi.fn(async () => answer);
    const view = mount({ onPlay, settings: { jellyfinServerUrl: 'http://s' } });
    await settle();
    await act(async () => {
      await view.handlers['jellyfin:play']({ payload: {} });
      await view.handlers['jellyfin:play']({ payload: { url: 'http://s/Videos/1/stream', title: 'A' } });
    });
    expect(onPlay).toHaveBeenCalledTimes(1);
    expect(onPlay).toHaveBeenCalledWith({ url: 'http://s/Videos/1/stream', title: 'A' });
    check(view.bridge);
  });

  it('Disconnect closes the embed and forgets the server; unmount closes it', async () => {
    const view = mount({ settings: { jellyfinServerUrl: 'http://s' } });
    await settle();
    fireEvent.click(screen.getByText(TEXTS.disconnect));
    expect(view.bridge.closeJellyfinEmbed).toHaveBeenCalledTimes(1);
    await settle();
    expect(view.store.updateSettings).toHaveBeenCalledWith({ jellyfinServerUrl: '' });
    expect(screen.getByText(TEXTS.connect)).toBeTruthy();
    view.unmount();
    expect(view.bridge.closeJellyfinEmbed).toHaveBeenCalledTimes(2);
  });
});
