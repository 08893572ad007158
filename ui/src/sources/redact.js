// Provider URLs carry the account's credentials (user info, query values,
// Xtream path segments) and Stalker tokens; every error text the clients raise
// passes through here, so no caller can log or show them.

const USER_INFO = /(\b[a-z][a-z0-9+.-]*:\/\/)[^\s/@?#]+@/gi;
const SECRET_QUERY = /([?&;](?:username|password|token|play_token|mac)=)[^&\s#"'<>]*/gi;
const XTREAM_PATH = /\/(live|movie|series|timeshift)\/[^/\s?#]+\/[^/\s?#]+\//gi;

export function redactText(text) {
  return String(text ?? '')
    .replace(USER_INFO, '$1***@')
    .replace(SECRET_QUERY, '$1***')
    .replace(XTREAM_PATH, '/$1/***/***/');
}

/** The message of any thrown value, with credentials masked. */
export function errorMessage(error) {
  const message = error instanceof Error ? error.message : error;
  return redactText(message);
}
