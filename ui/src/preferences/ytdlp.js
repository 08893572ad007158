// What the About tab says about yt-dlp, from the answers of its two commands.

/** `ytdlp_info` answer (or failure) -> { found, path, version }. */
export function ytdlpState(answer) {
  if (!answer || answer.found !== true) return { found: false, path: null, version: null };
  return { found: true, path: answer.path ?? null, version: answer.version ?? null };
}

/** `update_ytdlp` answer -> [translation key, values]. */
export function ytdlpUpdateText(answer) {
  switch (answer?.status) {
    case 'upToDate': return ['aboutTab.ytdlpUpToDate', { version: answer.version ?? '' }];
    case 'updated': return ['aboutTab.ytdlpUpdated', { version: answer.version ?? '' }];
    case 'notSupported': return ['aboutTab.ytdlpNotSupported', {}];
    default: return ['aboutTab.ytdlpFailed', { message: answer?.message || answer?.status || '' }];
  }
}

export const ytdlpErrorText = (error) => ['aboutTab.ytdlpFailed', { message: typeof error === 'string' ? error : String(error?.message ?? error) }];
