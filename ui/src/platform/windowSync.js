// Re-placing the player window after moves and focus changes is needed only
// where the player draws in a separate top-level window (macOS). Here the
// video is part of the main window, so there is nothing to keep in step.
export function initWindowSync() {}

export function stopWindowSync() {}

export async function syncWindow() {}
