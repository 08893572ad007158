// The badge rules that ship with the page: the default source (a rule file in
// the community's format, shown with our own badge pictures) and the plain
// table that badges streams when no active source gives a rule.
import { endpoint } from '../../platform/endpoints.js';

export const DEFAULT_SOURCE_NAME = 'Default';

/** The address that names the built-in source in stored lists. */
export const defaultSourceUrl = () => endpoint('badgeRules');

/** The picture of a built-in filter, served with the page. */
export const badgeImageUrl = (filterId) => `/badges/${filterId}.svg`;

const GROUPS = [['gq', 'Quality'], ['gv', 'Visual'], ['gr', 'Resolution'], ['ga', 'Audio'], ['gc', 'Channels']];

// id, group, name, pattern: the patterns are rule-file text, inline flags and
// all ("\\\\+" below is the two characters backslash and plus of the file).
const FILTERS = [
  ['r-4k', 'gr', '4K', '(?i)^(?=.*(?:2160[pi]?|4k|uhd))(?!.*(?:1080[pi]?|720[pi]?))'],
  ['r-1080', 'gr', '1080p', '(?i)\\b1080[pi]?\\b'],
  ['r-720', 'gr', '720p', '(?i)\\b720[pi]?\\b'],
  ['q-r', 'gq', 'Remux', '(?i)\\bremux\\b'],
  ['q-b', 'gq', 'BluRay', '(?i)^(?=.*(?:bluray|blu-ray))(?!.*remux)'],
  ['q-w', 'gq', 'WEB-DL', '(?i)\\bweb[-_. ]?dl\\b'],
  ['q-wr', 'gq', 'WEBRip', '(?i)\\bweb[-_. ]?rip\\b'],
  ['v-seadex', 'gq', 'SeaDex',
    '(?i)\\b(?:seadex|best[\\s._-]?release|alt[\\s._-]?(?:best[\\s._-]?)?release)\\b|ᴀʟᴛ ʀᴇʟᴇᴀsᴇ|ʙᴇsᴛ ʀᴇʟᴇᴀsᴇ'],
  ['v-imax', 'gv', 'IMAX', '(?i)^(?=.*\\bIMAX\\b)(?!.*enhanced)'],
  ['a-dv', 'gv', 'DV', '(?i)\\b(?:dv|dovi|dolby[\\s._-]?vision)\\b'],
  ['v-hdr10p', 'gv', 'HDR10+',
    '(?i)^(?!.*\\b(?:dv|dovi|dolby[\\s._-]?vision)\\b)(?=.*hdr[\\s._-]?10[\\s._-]?(?:\\\\+|plus|p))'],
  ['v-hdr10', 'gv', 'HDR10',
    '(?i)^(?!.*\\b(?:dv|dovi|dolby[\\s._-]?vision)\\b)(?=.*hdr[\\s._-]?10)(?!.*hdr[\\s._-]?10[\\s._-]?(?:\\\\+|plus|p))'],
  ['v-hdr', 'gv', 'HDR', '(?i)^(?!.*\\b(?:dv|dovi|dolby[\\s._-]?vision)\\b)(?=.*\\bHDR\\b)(?!.*hdr[\\s._-]?10)'],
  ['a-th', 'ga', 'TrueHD',
    '(?i)(?:\\btrue[ ._-]?hd\\b|^(?=.*\\batmos\\b)(?=.*\\bremux\\b)(?!.*\\b(?:true[ ._-]?hd|ddp|dd\\+|e-?ac3|eac3)\\b).+$)'],
  ['a-at', 'ga', 'Atmos', '(?i)^(?!.*\\btrue[ _\\.\\-]?hd\\b).*\\batmos\\b.*$'],
  ['a-dtsx', 'ga', 'DTS:X', '(?i)\\bdts[-_.: ]?x\\b'],
  ['a-dtsma', 'ga', 'DTS-HD MA', '(?i)^(?=.*\\bdts[-_. ]?(?:hd[-_. ]?)?ma\\b)(?!.*\\bdts[-_.: ]?x\\b)'],
  ['a-dtshd', 'ga', 'DTS-HD',
    '(?i)^(?=.*\\bdts[-_. ]?hd\\b)(?!.*\\bdts[-_. ]?(?:hd[-_. ]?)?ma\\b)(?!.*\\bdts[-_.: ]?x\\b)'],
  ['a-dts', 'ga', 'DTS', '(?i)^(?=.*\\bDTS\\b)(?!.*\\bdts[-_. ]?(?:hd|ma|xll|x)\\b)'],
  ['a-dp', 'ga', 'DD+',
    '(?i)^(?=.*(?:\\bddp|\\bdd\\+|\\beac-?3|\\be-?ac-?3))(?!.*\\batmos\\b)(?!.*\\btrue[\\s._-]?hd\\b)(?!.*\\b(?:dv|dovi|dolby[\\s._-]?vision)\\b)'],
  ['a-dd', 'ga', 'DD',
    '(?i)^(?=.*\\b(?:dd[25][. ][01]|dd[^p+a-z]\\b|\\bac-?3)\\b)(?!.*(?:\\bddp|\\bdd\\+|\\beac-?3|\\be-?ac-?3))(?!.*\\btrue[\\s._-]?hd\\b)(?!.*\\batmos\\b)(?!.*\\b(?:dv|dovi|dolby[\\s._-]?vision)\\b)'],
  ['ch-71', 'gc', '7.1', '[^0-9][7-8][. ][01](?![0-9])'],
  ['ch-61', 'gc', '6.1',
    '(?i)(?=.*[^0-9]6[ .][0-1]\\b)(?!.*[^0-9][7-8][ .][0-1]\\b)(?!.*[^0-9]5[ .][0-1]\\b)(?!.*(?<!repac)[^0-9][1-4][ .][0-1]\\b|\\\\b(Stereo|Mono)\\\\b)'],
  ['ch-51', 'gc', '5.1', '^(?=.*[^0-9]5[. ][01](?![0-9]))(?!.*[^0-9][7-8][. ][01](?![0-9]))'],
];

const WHITE = '#FFFFFF';

/** The default source's rule file, as parsed rule files are. */
export function defaultPayload() {
  return {
    groups: GROUPS.map(([id, name]) => ({ id, name, color: WHITE, borderColor: WHITE, isExpanded: true })),
    filters: FILTERS.map(([id, groupId, name, pattern]) => ({
      id, groupId, name, pattern, imageURL: badgeImageUrl(id), isEnabled: true,
      tagColor: WHITE, tagStyle: 'filled', textColor: '#000000', borderColor: WHITE,
    })),
  };
}

export function defaultSource(isActive = true) {
  return { url: defaultSourceUrl(), name: DEFAULT_SOURCE_NAME, payload: defaultPayload(), isActive, isDefault: true };
}

// Pattern -> label, colour; used only while no active source yields a rule.
export const FALLBACK_TABLE = Object.freeze([
  [/\b8K\b/i, '8K', '#8b5cf6'],
  [/\b4K\b/i, '4K', '#ef4444'],
  [/\b2160[pP]\b/, '4K', '#ef4444'],
  [/\b1080[pP]\b/, '1080p', '#f59e0b'],
  [/\b720[pP]\b/, '720p', '#3b82f6'],
  [/\b480[pP]\b/, '480p', '#6b7280'],
  [/\b360[pP]\b/, '360p', '#6b7280'],
  [/\bx26[45]\b/i, 'x264', '#10b981'],
  [/\bx265\b/i, 'x265', '#10b981'],
  [/\bhevc\b/i, 'HEVC', '#10b981'],
  [/\bav1\b/i, 'AV1', '#10b981'],
  [/\bvp9\b/i, 'VP9', '#10b981'],
  [/\bdivx\b/i, 'DivX', '#10b981'],
  [/\bdolby[\s-]?vision\b/i, 'DV', '#a855f7'],
  [/\bhdr10?\+?\b/i, 'HDR', '#a855f7'],
  [/\bhlg\b/i, 'HLG', '#a855f7'],
  [/\bdolby[\s-]?atmos\b/i, 'Atmos', '#ec4899'],
  [/\bdts[\s-]?hd\b/i, 'DTS-HD', '#ec4899'],
  [/\bdts\b/i, 'DTS', '#ec4899'],
  [/\b5\.1\b/, '5.1', '#ec4899'],
  [/\b7\.1\b/, '7.1', '#ec4899'],
  [/\baac\b/i, 'AAC', '#ec4899'],
  [/\bflac\b/i, 'FLAC', '#ec4899'],
  [/\b(?:CAM|TS|HDTS|HDCAM|TELESYNC)\b/i, 'CAM', '#dc2626'],
].map(([pattern, label, color]) => Object.freeze({ pattern, badge: Object.freeze({ label, color }) })));

