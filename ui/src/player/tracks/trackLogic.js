// The pure parts of the track dialog: which tracks are closed captions, the delay steps and the per-channel delays.

/** A property answer may come wrapped as {data}; anything that is not a number counts as 0. */
export function numberOf(answer) {
  const value = answer && typeof answer === 'object' && 'data' in answer ? answer.data : answer;
  const number = typeof value === 'number' ? value : Number.parseFloat(value);
  return Number.isFinite(number) ? number : 0;
}

export function isClosedCaption(track) {
  if (track?.type !== 'sub') return false;
  const codec = String(track.codec ?? '').toLowerCase();
  const title = String(track.title ?? '').toLowerCase();
  return codec.includes('eia') || codec.includes('608') || codec.includes('708')
    || title.includes('cc') || title.includes('closed caption');
}

/** The caption channel: the digit after "CC" in the title, else 1. */
export function captionChannel(track) {
  const match = /cc\s*(\d)/i.exec(String(track?.title ?? ''));
  return match ? Number(match[1]) : 1;
}

/** The tracks of one kind ("audio" or "subtitle"), regular ones apart from closed captions. */
export function splitTracks(tracks, kind) {
  const type = kind === 'audio' ? 'audio' : 'sub';
  const ofType = (Array.isArray(tracks) ? tracks : []).filter((track) => track?.type === type);
  if (type === 'audio') return { regular: ofType, captions: [] };
  return {
    regular: ofType.filter((track) => !isClosedCaption(track)),
    captions: ofType.filter(isClosedCaption),
  };
}

/** The id shown as chosen: the selected regular track, else the selected caption, else 0 (disabled). */
export function selectedTrackId({ regular, captions }) {
  const chosen = regular.find((track) => track.selected) ?? captions.find((track) => track.selected);
  return chosen ? chosen.id : 0;
}

/** One step of the delay, rounded to a tenth of a second so repeated steps never drift. */
export function stepDelay(current, step) {
  const next = Math.round((numberOf(current) + step) * 10) / 10;
  return Object.is(next, -0) ? 0 : next;
}

export function formatDelay(value) {
  const rounded = Math.round(numberOf(value) * 10) / 10;
  const text = (Object.is(rounded, -0) ? 0 : rounded).toFixed(1);
  return `${rounded > 0 ? '+' : ''}${text}s`;
}

/** The channel's key in `channelAudioDelays`, or null when nothing identifies the channel. */
export function channelDelayKey(channel) {
  if (!channel || channel.source_id == null || channel.stream_id == null) return null;
  return `${channel.source_id}_${channel.stream_id}`;
}

/** The delays with the channel's entry set; a delay of 0 removes the entry. */
export function withChannelDelay(delays, key, value) {
  const next = { ...(delays && typeof delays === 'object' ? delays : {}) };
  if (value === 0) delete next[key];
  else next[key] = value;
  return next;
}

export const clamp = (value, low, high) => Math.min(high, Math.max(low, value));
