import { describe, expect, it } from 'vitest';
import { browsingRecord, buildPresence, createDiscordPresence, presenceSettingsFrom } from './presence.js';

const NOW = 1_767_261_600;
const settings = (changes = {}) => ({ ...presenceSettingsFrom(), enabled: true, ...changes });
const movie = (changes = {}) => ({
  title: 'Film', subtitle: 'Movie · 1994', posterUrl: 'https://127.0.0.1/p.jpg', paused: false, positionSec: 60.7,
  durationSec: 600, startTs: null, endTs: null, ...changes,
});

describe('the presence record', () => {
  const POSTER = 'https://127.0.0.1/p.jpg';
  const KEY = `play:Film|Movie · 1994|false|${POSTER}`;
  it.each([
    ['a movie with its time bar', settings(), movie(), {
      details: 'Film', state: 'Movie · 1994', posterUrl: POSTER, largeText: 'Film', startTs: NOW - 60, endTs: NOW + 539, paused: false,
    }, [], `${KEY}|ts`],
    ['a paused movie: no bar, "Paused"', settings(), movie({ paused: true }),
      { details: 'Film', state: 'Paused', posterUrl: POSTER, largeText: 'Film', paused: true }, ['startTs', 'endTs'],
      `play:Film|Paused|true|${POSTER}|nots`],
    ['a live programme on air keeps its own times', settings(),
      movie({ positionSec: 0, durationSec: 0, startTs: NOW - 100.5, endTs: NOW + 200.9 }),
      { startTs: NOW - 101, endTs: NOW + 200 }, [], `${KEY}|ts`],
    ['a live programme that has ended shows no bar', settings(),
      movie({ positionSec: 0, durationSec: 0, startTs: NOW - 200, endTs: NOW - 1 }), { details: 'Film' }, ['startTs', 'endTs'], `${KEY}|nots`],
    ['the poster off keeps the key', settings({ showPoster: false }), movie(), { details: 'Film', largeText: 'Film' }, ['posterUrl'], `${KEY}|ts`],
    ['timestamps off', settings({ showTimestamp: false }), movie(), { details: 'Film' }, ['startTs', 'endTs'], `${KEY}|ts`],
    ['a hidden title', settings({ hideTitle: true }), movie(), { details: 'Watching something', paused: false },
      ['state', 'posterUrl', 'startTs', 'largeText'], 'hide:false'],
    ['a hidden paused title', settings({ hideTitle: true }), movie({ paused: true }),
      { details: 'Watching something', state: 'Paused', paused: true }, ['posterUrl'], 'hide:true'],
  ])('%s', (_, chosen, nowPlaying, payload, absent, key) => {
    const built = buildPresence({ settings: chosen, nowPlaying, now: NOW });
    expect(built.key).toBe(key);
    expect(built.payload).toMatchObject(payload);
    for (const field of absent) expect(built.payload).not.toHaveProperty(field);
  });

  it.each([
    ['a paused player when paused ones are not shown browses', settings({ showWhenPaused: false }), movie({ paused: true }),
      { details: 'Browsing Live TV', largeText: 'Browsing Live TV' }, 'browse:Browsing Live TV||'],
    ['browsing with a hidden title', settings({ hideTitle: true }), null, { details: 'Browsing kemra' }, 'browse:hide'],
  ])('%s', (_, chosen, nowPlaying, payload, key) => {
    const built = buildPresence({ settings: chosen, nowPlaying, browsing: browsingRecord('guide'), now: NOW });
    expect(built).toEqual({ payload, key });
  });

  it('shows nothing without a record, or while browsing when that is off', () => {
    expect(buildPresence({ settings: settings(), now: NOW })).toBeNull();
    expect(buildPresence({ settings: settings({ showWhenBrowsing: false }), browsing: browsingRecord('none'), now: NOW })).toBeNull();
  });

  it.each([
    ['movies', { movie: { title: 'Alpha', year: 2020, cover: '', stream_icon: 'https://127.0.0.1/a.jpg' } },
      { details: 'Browsing Alpha', state: 'Movie · 2020', largeImage: 'https://127.0.0.1/a.jpg', largeText: 'Alpha' }],
    ['movies', { movie: { title: 'Beta' } }, { details: 'Browsing Beta', state: 'Movie', largeText: 'Beta' }],
    ['series', { series: { name: 'Gamma', year: '2011', poster_path: '/g.jpg' } },
      { details: 'Browsing Gamma', state: 'Series · 2011', largeImage: '/g.jpg', largeText: 'Gamma' }],
    ['movies', {}, { details: 'Browsing Movies' }],
    ['dvr', {}, { details: 'Checking DVR Recordings' }],
    ['jellyfin', {}, { details: 'Browsing kemra' }],
  ])('browsing %s %j', (view, selection, expected) => {
    expect(browsingRecord(view, selection)).toEqual(expected);
  });
});

// A presence whose timer and clock the test drives.
function harness() {
  const sent = [];
  let clock = NOW * 1000;
  let pending = null;
  const presence = createDiscordPresence({
    send: (cmd, args) => { sent.push(args && Object.keys(args).length ? [cmd, args] : [cmd]); },
    now: () => clock,
    timers: {
      set: (fn, ms) => { pending = { fn, ms }; return pending; },
      clear: (timer) => { if (pending === timer) pending = null; },
    },
  });
  return {
    presence,
    sent,
    take: () => sent.splice(0),
    advance: (seconds) => { clock += seconds * 1000; },
    fire: () => {
      const timer = pending;
      pending = null;
      timer?.fn();
      return timer?.ms;
    },
    pending: () => pending !== null,
  };
}

describe('keeping Discord in step', () => {
  it('switches on once, then sends the presence only when its key changes', () => {
    const h = harness();
    h.presence.applyDiscordSettings(settings());
    expect(h.take()).toEqual([['discord_set_enabled', { on: true }], ['discord_clear']]);
    h.presence.setNowPlaying(movie());
    h.presence.setNowPlaying(movie({ positionSec: 61.7 }));
    expect(h.take()).toEqual([]);
    expect(h.fire()).toBe(800);
    expect(h.take()).toEqual([['discord_set_presence', { p: expect.objectContaining({ details: 'Film', startTs: NOW - 61 }) }]]);
    // Playback moves on: the start drifts by a second and is not resent; a seek moves it and is.
    h.advance(10);
    h.presence.setNowPlaying(movie({ positionSec: 69.2 }));
    h.fire();
    expect(h.take()).toEqual([]);
    h.presence.setNowPlaying(movie({ positionSec: 300 }));
    h.fire();
    expect(h.take()).toEqual([['discord_set_presence', { p: expect.objectContaining({ startTs: NOW + 10 - 300 }) }]]);
    h.presence.setNowPlaying(null);
    h.fire();
    expect(h.take()).toEqual([['discord_clear']]);
  });

  it('clears at once when switched off, and every later sync only clears', () => {
    const h = harness();
    h.presence.applyDiscordSettings(settings());
    h.presence.setNowPlaying(movie());
    h.fire();
    h.take();
    h.presence.applyDiscordSettings(settings({ enabled: false }));
    expect(h.take()).toEqual([['discord_clear'], ['discord_set_enabled', { on: false }]]);
    h.presence.setNowPlaying(movie({ title: 'Other' }));
    h.fire();
    expect(h.take()).toEqual([['discord_clear']]);
    h.presence.applyDiscordSettings(settings());
    expect(h.take()).toEqual([['discord_set_enabled', { on: true }], ['discord_set_presence', { p: expect.objectContaining({ details: 'Other' }) }]]);
  });

  it('sends again after new settings even when the key stays, and drops the pending timer', () => {
    const h = harness();
    h.presence.applyDiscordSettings(settings());
    h.presence.setNowPlaying(movie());
    h.fire();
    h.take();
    h.presence.setBrowsing(browsingRecord('guide'));
    expect(h.pending()).toBe(true);
    h.presence.applyDiscordSettings(settings({ showPoster: false }));
    expect(h.pending()).toBe(false);
    const [[cmd, { p }]] = h.take();
    expect(cmd).toBe('discord_set_presence');
    expect(p).not.toHaveProperty('posterUrl');
  });

  it('survives a command that throws', () => {
    const presence = createDiscordPresence({ send: () => { throw new Error('bridge gone'); }, timers: { set: () => 1, clear: () => {} } });
    expect(() => presence.applyDiscordSettings(settings())).not.toThrow();
  });
});
