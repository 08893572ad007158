// Provider titles carry decorations a metadata search must not see: a language
// prefix ("EN - "), the year, quality and codec tags, release-group brackets.

const LETTERS = String.raw`[A-Za-z\u0400-\u04FF]{2,4}`;
const LANGUAGE_PREFIX = new RegExp(String.raw`^(${LETTERS}(?:\/${LETTERS})*)(\s*)-(\s*)`, 'u');
const YEAR = String.raw`(?:19|20)\d{2}`;
const TAGS = String.raw`(?:\d{3,4}[pk]|WEB-DL|BluRay|BRRip|HDRip|DVDRip|HDTV|HEVC|x264|x265|AAC|AC3|MP3|DTS|Atmos)`;

// Each removes one decoration at the end; they run until none matches, so
// "Title - 2019 - 1080p" loses both.
const TRAILING = [
  new RegExp(String.raw`\s*-\s*(?:${YEAR}|\(${YEAR}\)|\[${YEAR}\])\s*$`, 'u'),
  new RegExp(String.raw`\s*(?:\(${YEAR}\)|\[${YEAR}\])\s*$`, 'u'),
  new RegExp(String.raw`\s+${YEAR}\s*$`, 'u'),
  new RegExp(String.raw`\s*-\s*${TAGS}\s*$`, 'iu'),
  /\s*\[[\p{L}\p{N}\s._-]*\]\s*$/u,
];

// A prefix is a language code when it is written in capitals or set apart
// by blanks; "Ant-Man" keeps its first word.
function withoutLanguagePrefix(text) {
  const match = LANGUAGE_PREFIX.exec(text);
  if (!match) return text;
  const [whole, code, before, after] = match;
  const capitals = code === code.toUpperCase();
  if (!capitals && before === '' && after === '') return text;
  const rest = text.slice(whole.length);
  return rest.trim() === '' ? text : rest;
}

/** The title a metadata search should look for: decorations removed, blanks collapsed; "" for none. */
export function cleanMediaTitle(title) {
  if (title === null || title === undefined) return '';
  let text = withoutLanguagePrefix(String(title).trim());
  for (let changed = true; changed;) {
    changed = false;
    for (const pattern of TRAILING) {
      const next = text.replace(pattern, '');
      // A title that is only a year stays a title.
      if (next !== text && next.trim() !== '') {
        text = next;
        changed = true;
      }
    }
  }
  return text
    .replace(/\([^()]*\)/g, ' ')
    .replace(/\b4K\b/gi, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}
