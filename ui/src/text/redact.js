// Provider URLs carry the account's credentials (user info, query values,
// Xtream path segments), Stalker tokens and media server API keys, and logged
// requests the services' keys, logins and tokens; every error text the clients raise
// passes through here, so no caller can log or show them. The native side
// masks the same forms the same way (tests/fixtures/redaction_cases.json).

// A character that ends a URL inside free text, and one of a path segment.
const END = String.raw`\s"'<>\x60`;
const SEGMENT = `[^/?#${END}]`;

// The last @ before the host ends the user info, so an unencoded @ inside the
// password goes too.
const USER_INFO = new RegExp(String.raw`(\b[a-z][a-z0-9+.-]*:\/\/)${SEGMENT}+@`, 'gi');
const SECRET_QUERY = new RegExp(
  String.raw`(?<=^|[?&;,(\[${END}])((?:username|password|token|play_token|mac|api_key|client_secret|refresh_token)=)[^&#;${END}]+`,
  'gi',
);
// Token="..." of a MediaBrowser authorization value: the quotes stay.
const SECRET_QUOTED_QUERY = new RegExp(
  String.raw`(?<=^|[?&;,(\[${END}])((?:username|password|token|play_token|mac|api_key|client_secret|refresh_token)=)"(?:[^"\\]|\\.)+"`,
  'gi',
);
const XTREAM_PATH = new RegExp(String.raw`\/(live|movie|series|timeshift)\/${SEGMENT}+\/${SEGMENT}+\/`, 'gi');
// scheme://host[:port]/<user>/<pass>/<numeric id>[.ext]: exactly three
// segments, the address form many playlists give live streams; ordinary
// addresses rarely take that exact shape.
const SHORT_STREAM_PATH = new RegExp(
  String.raw`(\b[a-z][a-z0-9+.-]*:\/\/${SEGMENT}+\/)${SEGMENT}+\/${SEGMENT}+(\/\d+(?:\.[a-z0-9]{1,5})?)(?=[.,;:!)\]}]*(?:[?#${END}]|$))`,
  'gi',
);

// Request headers and body fields that carry a key, a login or a token: a
// logged "Name: value" header, a JSON "name": "value" field and a header pair
// ["name", "value"]. A quoted value keeps its quotes; a bare one runs to the
// end of the line or of the list item.
const FIELD_NAMES =
  'x-api-key|trakt-api-key|api-key|authorization|client_secret|refresh_token|password|x-emby-token|accesstoken|pw';
const BARE_VALUE = String.raw`[^\r\n,;}\]"']+`;
const QUOTED_FIELD = new RegExp(
  String.raw`(?<![\w-])(["'])(${FIELD_NAMES})\1([ \t]*[:,][ \t]*)(?:"((?:[^"\\]|\\.)+)"|'((?:[^'\\]|\\.)+)'|(${BARE_VALUE}))`,
  'gi',
);
const BARE_FIELD = new RegExp(String.raw`(?<![\w-])(${FIELD_NAMES})(?![\w-])([ \t]*:[ \t]*)(${BARE_VALUE})`, 'gi');

function maskFields(text) {
  return text
    .replace(QUOTED_FIELD, (_m, quote, name, separator, double, single) => {
      const value = double !== undefined ? '"***"' : single !== undefined ? "'***'" : '***';
      return `${quote}${name}${quote}${separator}${value}`;
    })
    .replace(BARE_FIELD, '$1$2***');
}

export function redactText(text) {
  return maskFields(String(text ?? ''))
    .replace(USER_INFO, '$1***@')
    .replace(SECRET_QUOTED_QUERY, '$1"***"')
    .replace(SECRET_QUERY, '$1***')
    .replace(XTREAM_PATH, '/$1/***/***/')
    .replace(SHORT_STREAM_PATH, '$1***/***$2');
}

/** The message of any thrown value, with credentials masked. */
export function errorMessage(error) {
  const message = error instanceof Error ? error.message : error;
  return redactText(message);
}
