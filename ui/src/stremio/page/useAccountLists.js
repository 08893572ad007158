import { useCallback, useMemo } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { useStremioAuthStore, useStremioLibraryStore, useStremioWatchHistoryStore } from './services.js';

const FINISHED = 0.9;

/**
 * The account and local lists the views read: whether the account's
 * progress and library are used, its items, the local library and history,
 * and `isFinished(videoId)` for local episode progress.
 */
export function useAccountLists() {
  const account = useStremioAuthStore(useShallow((s) => ({
    signedIn: Boolean(s.authKey),
    syncProgress: s.syncProgress !== false,
    syncLibrary: s.syncLibrary !== false,
    items: s.cloudLibraryItems,
    user: s.user ?? null,
  })));
  const library = useStremioLibraryStore((s) => s.library);
  const history = useStremioWatchHistoryStore((s) => s.history);
  const episodeProgress = useStremioWatchHistoryStore((s) => s.episodeProgress);
  const videosById = useMemo(
    () => new Map((Array.isArray(library) ? library : []).map((entry) => [String(entry.id), entry.videos])), [library],
  );
  const videosOf = useCallback((id) => videosById.get(String(id)) ?? null, [videosById]);
  const isFinished = useCallback((videoId) => {
    const progress = episodeProgress?.[videoId];
    return Boolean(progress && (progress.finished || Number(progress.progressFraction) >= FINISHED));
  }, [episodeProgress]);
  return {
    signedIn: account.signedIn,
    user: account.user,
    useProgress: account.signedIn && account.syncProgress,
    useLibrary: account.signedIn && account.syncLibrary,
    items: Array.isArray(account.items) ? account.items : [],
    library: Array.isArray(library) ? library : [],
    history: Array.isArray(history) ? history : [],
    episodeProgress: episodeProgress ?? {},
    videosOf,
    isFinished,
  };
}
