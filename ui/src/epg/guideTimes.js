// Programme times of a cache file (local time with the guide's offset, or
// "Z") turned into the library's form: UTC with milliseconds and "Z", so that
// copies compare and sort as text beside the rows the native imports write.

const DATE_TIME = /^(\d{4})-(\d{2})-(\d{2})[Tt ](\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(?:([Zz])|([+-])(\d{2}):?(\d{2}))$/;

const pad = (n, width = 2) => String(n).padStart(width, '0');

/** The UTC text "YYYY-MM-DDThh:mm:ss.mmmZ" of an RFC 3339 time (colon in the offset optional), or null. */
export function guideTimeToUtc(text) {
  const match = DATE_TIME.exec(String(text ?? '').trim());
  if (!match) return null;
  const [, y, mo, d, h, mi, s, fraction, zulu, sign, oh, om] = match;
  const [year, month, day, hour, minute, second] = [y, mo, d, h, mi, s].map(Number);
  if (month < 1 || month > 12 || hour > 23 || minute > 59 || second > 60 || Number(om ?? 0) > 59) return null;
  const local = Date.UTC(year, month - 1, day, hour, minute, second);
  const check = new Date(local);
  if (check.getUTCDate() !== day || check.getUTCMonth() !== month - 1) return null;
  const ms = fraction ? Number(fraction.slice(0, 3).padEnd(3, '0')) : 0;
  const offset = zulu ? 0 : (sign === '-' ? -1 : 1) * (Number(oh) * 60 + Number(om)) * 60_000;
  const utc = new Date(local + ms - offset);
  if (Number.isNaN(utc.getTime())) return null;
  return `${pad(utc.getUTCFullYear(), 4)}-${pad(utc.getUTCMonth() + 1)}-${pad(utc.getUTCDate())}T`
    + `${pad(utc.getUTCHours())}:${pad(utc.getUTCMinutes())}:${pad(utc.getUTCSeconds())}.${pad(utc.getUTCMilliseconds(), 3)}Z`;
}
