// The extra FFmpeg arguments of the DVR settings, checked as the recorder will
// check them when it builds a command line. The recorder drops the whole
// setting when any of this fails, so the form refuses to save such a text.

// Options FFmpeg may be given before the input and before the output file; the
// recorder refuses every other, as it could make FFmpeg read or write files of
// its own choosing.
export const INPUT_OPTIONS = Object.freeze([
  '-probesize', '-analyzeduration', '-fflags', '-rw_timeout', '-headers', '-cookies', '-seekable',
  '-reconnect_delay_max', '-reconnect_on_http_error', '-thread_queue_size', '-re', '-rtsp_transport', '-buffer_size',
]);
export const OUTPUT_OPTIONS = Object.freeze([
  '-map', '-metadata', '-bsf:v', '-bsf:a', '-max_muxing_queue_size', '-avoid_negative_ts', '-sn', '-dn',
]);
// Options that take no value.
export const FLAG_OPTIONS = Object.freeze(['-re', '-sn', '-dn']);
// The recorder sets these itself.
export const MANAGED_OPTIONS = Object.freeze(['-stats', '-progress', '-i', '-y', '-n', '-t', '-to']);

const MAX_CHARS = 500;
const MAX_TOKENS = 64;

// The white space the recorder trims and splits on: ASCII blanks and controls
// \t to \r, NEL and the other Unicode spaces.
const SPACE = /[\t-\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]/;

/** The text without white space at either end, as the recorder trims it. */
export function trimArgs(text) {
  const value = String(text ?? '');
  let start = 0;
  let end = value.length;
  while (start < end && SPACE.test(value[start])) start += 1;
  while (end > start && SPACE.test(value[end - 1])) end -= 1;
  return value.slice(start, end);
}

const asciiLower = (text) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());
const malformed = (reason) => ({ ok: false, problem: 'malformed', reason });

function tokenize(text) {
  const tokens = [];
  let current = '';
  let quote = null;
  for (const c of text) {
    if (c === '\n' || c === '\r') return malformed('lineBreak');
    if (quote) {
      if (c === quote) quote = null;
      else current += c;
    } else if (c === '"' || c === "'") {
      quote = c;
    } else if (SPACE.test(c)) {
      if (current) tokens.push(current);
      current = '';
    } else {
      current += c;
    }
  }
  if (quote) return malformed('openQuote');
  if (current) tokens.push(current);
  return { ok: true, tokens };
}

function looksLikePathOrUrl(token) {
  return ['http://', 'https://', '/', '\\', './', '../', '.\\'].some((prefix) => token.startsWith(prefix))
    || /^[A-Za-z]:[/\\]/.test(token);
}

/**
 * Checks one argument text for its place ('input' or 'output'). Answers
 * { ok: true, tokens } or { ok: false, problem, token?, reason? } with problem
 * 'malformed' (reason 'tooLong', 'lineBreak', 'openQuote' or 'tooMany'),
 * 'managed' (token: the option, lower case), 'path', 'notAllowed' or
 * 'needsValue'; the first problem met decides.
 */
export function checkExtraArgs(text, place) {
  const trimmed = trimArgs(text);
  if (trimmed === '') return { ok: true, tokens: [] };
  if ([...trimmed].length > MAX_CHARS) return malformed('tooLong');
  const split = tokenize(trimmed);
  if (!split.ok) return split;
  const { tokens } = split;
  if (tokens.length > MAX_TOKENS) return malformed('tooMany');
  for (const token of tokens) {
    const name = asciiLower(token.split('=')[0]);
    if (MANAGED_OPTIONS.includes(name)) return { ok: false, problem: 'managed', token: name };
    if (looksLikePathOrUrl(token)) return { ok: false, problem: 'path', token };
  }
  const allowed = place === 'input' ? INPUT_OPTIONS : OUTPUT_OPTIONS;
  for (let i = 0; i < tokens.length; i += 1) {
    const option = tokens[i];
    if (!allowed.includes(option)) return { ok: false, problem: 'notAllowed', token: option };
    if (FLAG_OPTIONS.includes(option)) continue;
    i += 1;
    if (i === tokens.length) return { ok: false, problem: 'needsValue', token: option };
  }
  return { ok: true, tokens };
}

/** The warning line of a failed check, or null for a valid text. */
export function extraArgsWarning(check, t) {
  if (check.ok) return null;
  switch (check.problem) {
    case 'managed': return t('settings:dvr.extraArgsRejected', { option: check.token });
    case 'path': return t('settings:dvr.extraArgsPath', { token: check.token });
    case 'notAllowed': return t('settings:dvr.extraArgsNotAllowed', { token: check.token });
    case 'needsValue': return t('settings:dvr.extraArgsNeedsValue', { token: check.token });
    default: return t('settings:dvr.extraArgsMalformed');
  }
}
