// The device profile that lets the server offer every stream for direct play,
// and the codec probes that make the web client believe it.

const FULL_BITRATE = 1000000000;

const SUBTITLE_PROFILES = [
  ['srt', 'External'], ['srt', 'Embed'], ['ass', 'External'], ['ass', 'Embed'], ['sub', 'Embed'], ['sub', 'External'],
  ['ssa', 'Embed'], ['ssa', 'External'], ['smi', 'Embed'], ['smi', 'External'], ['pgssub', 'Embed'], ['dvdsub', 'Embed'],
  ['dvbsub', 'Embed'], ['pgs', 'Embed'], ['vtt', 'Embed'], ['vtt', 'External'], ['subrip', 'Embed'], ['subrip', 'External'],
];

export function getMpvDeviceProfile(base) {
  const profile = base && typeof base === 'object' ? { ...base } : {};
  return Object.assign(profile, {
    Name: 'Kemra (MPV)',
    MaxStreamingBitrate: FULL_BITRATE,
    MaxStaticBitrate: FULL_BITRATE,
    MusicStreamingTranscodingBitrate: 1280000,
    TimelineOffsetSeconds: 5,
    DirectPlayProfiles: [{ Type: 'Audio' }, { Type: 'Photo' }, { Type: 'Video' }],
    TranscodingProfiles: [
      { Type: 'Audio' },
      {
        Container: 'ts', Type: 'Video', Protocol: 'hls', AudioCodec: 'aac,mp3,ac3,opus,vorbis',
        VideoCodec: 'h264,h265,hevc,mpeg4,mpeg2video', MaxAudioChannels: '6',
      },
      { Container: 'jpeg', Type: 'Photo' },
    ],
    ResponseProfiles: [],
    ContainerProfiles: [],
    CodecProfiles: [],
    SubtitleProfiles: SUBTITLE_PROFILES.map(([Format, Method]) => ({ Format, Method })),
  });
}

/** A PlaybackInfo body with the full profile; text stays text, an object stays an object. */
export function injectMpvDeviceProfile(body, diag = () => {}) {
  if (body === undefined || body === null || body === '') return body;
  let parsed = body;
  if (typeof body === 'string') {
    try {
      parsed = JSON.parse(body);
    } catch (error) {
      diag('inject-mpv-profile-error', String(error?.message ?? error));
      return body;
    }
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return body;
  parsed.DeviceProfile = getMpvDeviceProfile(parsed.DeviceProfile);
  if (parsed.MaxStreamingBitrate == null || parsed.MaxStreamingBitrate < FULL_BITRATE) parsed.MaxStreamingBitrate = FULL_BITRATE;
  if ('EnableDirectPlay' in parsed) parsed.EnableDirectPlay = true;
  if ('EnableDirectStream' in parsed) parsed.EnableDirectStream = true;
  return typeof body === 'string' ? JSON.stringify(parsed) : parsed;
}

const PLAYABLE_PROBE = new RegExp([
  'video/(?:x-matroska|mkv|mp4|webm|avi|quicktime|x-msvideo|x-ms-wmv|mpeg|mp2t)',
  'audio/(?:x-matroska|mkv|mp4|webm|aac|mp3|opus|ogg|flac|wav|vnd\\.dlna\\.adts|ac3|eac3|dts|truehd)',
  'codecs=["\']?[^"\']*(?:hevc|hvc1|hev1|av01|vp9|vp8|h264|avc1|dts|truehd|ac-3|ec-3|opus|flac)',
].join('|'));

/** "probably" for what Kemra's player plays; null leaves the probe to the browser. */
export function canPlayTypeAnswer(type) {
  if (typeof type !== 'string') return null;
  return PLAYABLE_PROBE.test(type.toLowerCase()) ? 'probably' : null;
}
