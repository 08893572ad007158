// The Stremio benchmark's streams: 1,000 of them from 5 stream addons, each
// addon writing its names and titles the way such addons do (release names,
// quality lines, size and seeder marks, several lines per stream), made from
// a fixed seed so every run sees the same texts; and a loopback server for
// the 5 addons, each answering its 200 streams for any title.
import { serve } from '../../tests/fakes/serve.mjs';

export const STREAMS_PER_ADDON = 200;

// A small fixed-seed generator (mulberry32), so the texts are the same on every run.
function random(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const TITLES = ['The.Long.Night', 'Fake.Movie.One', 'Quiet.Harbour', 'Northern.Lights', 'Paper.Moon.Rising', 'Echo.Valley',
  'A.Winter.Tale', 'Copper.Sky', 'The.Last.Signal', 'Glass.Garden'];
const RESOLUTIONS = ['2160p', '2160p', '1080p', '1080p', '1080p', '720p', '480p', '4K', 'UHD.2160p'];
const SOURCES = ['BluRay', 'BluRay.REMUX', 'REMUX', 'UHD.BluRay', 'WEB-DL', 'WEB-DL', 'WEBRip', 'HDTV', 'BDRip', 'WEB'];
const VISUALS = ['', '', 'DV', 'HDR', 'HDR10', 'HDR10+', 'DV.HDR10', 'DoVi.HDR10Plus', 'IMAX', 'Dolby.Vision'];
const AUDIO = ['TrueHD.Atmos.7.1', 'DDP5.1', 'DD+.5.1.Atmos', 'DD5.1', 'DTS-HD.MA.5.1', 'DTS-X.7.1', 'AAC2.0', 'EAC3.5.1',
  'DTS', 'FLAC.2.0', 'AC3.5.1', 'Opus.6.1'];
const CODECS = ['x264', 'x265', 'HEVC', 'H.264', 'H.265', 'AV1', 'AVC'];
const GROUPS = ['KMRA', 'NOGRP', 'LOOPB', 'SAMPLE', 'TESTR', 'QUIET', 'EXMPL'];
const LANGUAGES = ['🇬🇧', '🇬🇧 / 🇩🇪', '🇫🇷', '🇬🇧 / 🇮🇹 / 🇪🇸', 'Multi'];

const pick = (next, list) => list[Math.floor(next() * list.length)];
const gigabytes = (next) => (1 + next() * 70).toFixed(1);

function release(next, episode) {
  const parts = [pick(next, TITLES), episode ? `S01E0${1 + Math.floor(next() * 6)}` : String(1990 + Math.floor(next() * 35)),
    pick(next, RESOLUTIONS), pick(next, SOURCES), pick(next, VISUALS), pick(next, AUDIO), pick(next, CODECS)];
  return `${parts.filter(Boolean).join('.')}-${pick(next, GROUPS)}`;
}

const resolutionOf = (name) => (/2160p|4K|UHD/.test(name) ? '4K' : /1080p/.test(name) ? '1080p' : /720p/.test(name) ? '720p' : 'SD');

// Each addon's way of writing a stream.
const STYLES = [
  {
    id: 'torrents', name: 'Loopback Torrents',
    stream: (next, n) => {
      const file = release(next, false);
      return {
        name: `Loopback Torrents\n${resolutionOf(file)}`,
        title: `${file}\n👤 ${Math.floor(next() * 900)} 💾 ${gigabytes(next)} GB ⚙️ TrackerOne\n${pick(next, LANGUAGES)}`,
        infoHash: n.toString(16).padStart(40, '0'),
        fileIdx: Math.floor(next() * 4),
      };
    },
  },
  {
    id: 'mirror', name: 'Debrid Mirror',
    stream: (next, n, origin) => {
      const file = release(next, false);
      return {
        name: `[RD+] Debrid Mirror ${resolutionOf(file)}`,
        title: `${file}\n💾 ${gigabytes(next)} GB`,
        url: `${origin}/play/mirror/${n}.mkv`,
        behaviorHints: { bingeGroup: `mirror-${resolutionOf(file)}`, videoSize: Math.floor(next() * 60e9), filename: `${file}.mkv` },
      };
    },
  },
  {
    id: 'usenet', name: 'Usenet Index',
    stream: (next, n, origin) => {
      const file = release(next, false);
      const source = pick(next, SOURCES);
      return {
        name: `Usenet Index | ${resolutionOf(file)}`,
        description: `📁 ${file}.mkv\n📦 ${gigabytes(next)} GB 🏷️ ${source} 🎧 ${pick(next, AUDIO).replaceAll('.', ' ')}\n⏱️ ${Math.floor(next() * 3000)} days`,
        url: `${origin}/play/usenet/${n}.mkv`,
        behaviorHints: { videoSize: Math.floor(next() * 60e9) },
      };
    },
  },
  {
    id: 'direct', name: 'Direct Links',
    stream: (next, n, origin) => {
      const title = pick(next, TITLES).replaceAll('.', ' ');
      const quality = pick(next, ['720p WEB', '1080p WEB-DL', '480p', '1080p HDTV', '2160p WEB HDR']);
      return { name: 'Direct Links', title: `${title} (${1990 + Math.floor(next() * 35)}) ${quality}`, url: `${origin}/play/direct/${n}.mp4` };
    },
  },
  {
    id: 'archive', name: 'Archive HTTP',
    stream: (next, n, origin) => {
      const file = release(next, false);
      const visual = pick(next, VISUALS).replaceAll('.', ' ');
      return {
        name: `Archive HTTP\n${resolutionOf(file)} ${visual}`.trim(),
        title: `🎥 ${pick(next, RESOLUTIONS)} 📺 ${visual || 'SDR'} 🎞️ ${pick(next, CODECS)}\n🎧 ${pick(next, AUDIO).replaceAll('.', ' | ')}\n`
          + `📦 ${gigabytes(next)} GB / 💾 ${gigabytes(next)} GB\n📄 ${file}.mkv`,
        url: `${origin}/play/archive/${n}.mkv`,
        behaviorHints: { videoSize: Math.floor(next() * 60e9), notWebReady: next() < 0.3 },
      };
    },
  },
];

export const ADDONS = STYLES.map(({ id, name }) => ({ id, name }));

/** An addon's manifest. */
export const manifestOf = (addon) => ({
  id: `org.kemra.bench.${addon.id}`,
  name: addon.name,
  version: '1.0.0',
  description: `${addon.name} for the benchmark.`,
  resources: ['stream'],
  types: ['movie', 'series'],
  catalogs: [],
  idPrefixes: ['tt'],
});

/** The 200 streams of one addon, their addresses on `origin`. */
export function addonStreams(addonId, origin = 'http://127.0.0.1:9') {
  const index = STYLES.findIndex((style) => style.id === addonId);
  const next = random(1 + index);
  return Array.from({ length: STREAMS_PER_ADDON }, (_, n) => STYLES[index].stream(next, index * STREAMS_PER_ADDON + n, origin));
}

/** All 1,000 streams, addon after addon. */
export const allStreams = (origin) => STYLES.flatMap((style) => addonStreams(style.id, origin));

/** Serves the 5 addons on loopback -> {url, manifestUrl(id), manifests, requests, close}. */
export async function startStreamAddons() {
  const requests = [];
  const answers = new Map();
  const fake = {
    origin: 'http://127.0.0.1',
    handle({ path }) {
      requests.push(path);
      const [, id, rest] = /^\/([\w-]+)\/(.*)$/.exec(path) ?? [];
      const addon = ADDONS.find((entry) => entry.id === id);
      const json = (value) => ({ status: 200, headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(value) });
      if (!addon) return { status: 404, headers: {}, body: '' };
      if (rest === 'manifest.json') return json(manifestOf(addon));
      if (/^stream\/(movie|series)\/[^/]+\.json$/.test(rest)) {
        if (!answers.has(id)) answers.set(id, { streams: addonStreams(id, fake.origin) });
        return json(answers.get(id));
      }
      return { status: 404, headers: {}, body: '' };
    },
  };
  const served = await serve(fake);
  return {
    ...served,
    requests,
    manifestUrl: (id) => `${served.url}/${id}/manifest.json`,
  };
}
