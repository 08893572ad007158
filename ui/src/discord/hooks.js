// The two hooks the app root mounts once: one hands the presence its settings
// and what the user browses, the other what the player plays.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { useMoviesSelectedItem, useSeriesSelectedItem } from '../uiState/uiStore.js';
import { browsingRecord, discordPresence, presenceSettingsFrom } from './presence.js';

/** Settings (an object with the six discord* keys) and the active view, plus the browser's selections. */
export function useDiscordPresence(settings, activeView, presence = discordPresence()) {
  const { t } = useTranslation('discord');
  const movie = useMoviesSelectedItem();
  const series = useSeriesSelectedItem();
  const chosen = presenceSettingsFrom(settings);
  const { enabled, hideTitle, showWhenPaused, showWhenBrowsing, showPoster, showTimestamp } = chosen;
  useEffect(() => {
    presence.applyDiscordSettings({ enabled, hideTitle, showWhenPaused, showWhenBrowsing, showPoster, showTimestamp });
  }, [presence, enabled, hideTitle, showWhenPaused, showWhenBrowsing, showPoster, showTimestamp]);
  useEffect(() => {
    presence.setBrowsing(browsingRecord(activeView, { movie, series }, t));
  }, [presence, activeView, movie, series, enabled, t]);
}

/**
 * The player's now-playing state: { playing, title, subtitle, posterUrl,
 * positionSec, durationSec, startTs, endTs }. A paused player keeps its
 * record, marked paused, so the "when paused" choice decides what shows.
 */
export function useDiscordNowPlaying(state, presence = discordPresence()) {
  const title = state?.title || '';
  const playing = state?.playing !== false;
  const subtitle = state?.subtitle || null;
  const posterUrl = state?.posterUrl || null;
  const positionSec = Number(state?.positionSec) || 0;
  const durationSec = Number(state?.durationSec) || 0;
  const startTs = state?.startTs ?? null;
  const endTs = state?.endTs ?? null;
  useEffect(() => {
    presence.setNowPlaying(title ? {
      title, subtitle, posterUrl, paused: !playing, positionSec, durationSec, startTs, endTs,
    } : null);
  }, [presence, title, subtitle, posterUrl, playing, positionSec, durationSec, startTs, endTs]);
  useEffect(() => () => presence.setNowPlaying(null), [presence]);
}
