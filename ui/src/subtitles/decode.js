// Subtitle files come in whatever encoding their author's editor used. Valid
// UTF-8 and marked UTF-16 are certain; of the old single-byte code pages the
// two that cover most downloads are told apart by how much of the text lands
// in the Arabic block when read as Windows-1256.

const ARABIC_SHARE = 0.15;

function decode(encoding, bytes, fatal = false) {
  return new TextDecoder(encoding, { fatal }).decode(bytes);
}

function arabicShare(text) {
  let letters = 0;
  let arabic = 0;
  for (const char of text) {
    if (/\s/.test(char)) continue;
    letters += 1;
    const code = char.codePointAt(0);
    if (code >= 0x0600 && code <= 0x06ff) arabic += 1;
  }
  return letters === 0 ? 0 : arabic / letters;
}

/** The text of a subtitle file's bytes (a byte-order mark is dropped). */
export function decodeSubtitleBytes(input) {
  const bytes = input instanceof Uint8Array ? input : new Uint8Array(input ?? []);
  if (bytes.length === 0) return '';
  try {
    return decode('utf-8', bytes, true);
  } catch {
    // Not UTF-8: one of the checks below.
  }
  if (bytes[0] === 0xff && bytes[1] === 0xfe) return decode('utf-16le', bytes);
  if (bytes[0] === 0xfe && bytes[1] === 0xff) return decode('utf-16be', bytes);
  const arabic = decode('windows-1256', bytes);
  if (arabicShare(arabic) > ARABIC_SHARE) return arabic;
  return decode('windows-1252', bytes);
}
