import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { db } from '../../library/index.js';
import { syncStalkerCategory as syncCategory } from '../../sync/index.js';
import { useSettingsStore } from '../../settings/store.js';
import { useToastStore } from '../../uiState/toasts.js';
import { mapBackendError } from '../../i18n/mapBackendError.js';
import { errorMessage } from '../../text/redact.js';
import { openStalkerCategory } from './stalkerSync.js';

const IDLE = { status: 'idle', percent: 0, message: '' };

/** The toast text of a failed portal load: the category, ": " and the message, without credentials. */
export function syncFailureText(t, categoryName, error) {
  const message = errorMessage(error);
  return t('browser.grid.syncFailedToast', {
    category: categoryName, message: errorMessage(mapBackendError(message) || message),
  });
}

/**
 * Loads a Stalker portal's category when it is opened (see stalkerSync.js).
 * Answers { status: "idle" | "syncing" | "failed", percent, message, reloadToken };
 * `reloadToken` changes after a load, so the lists read again.
 */
export function useCategorySync({ type, categoryId, source, categoryName, deps = {} }) {
  const { t } = useTranslation('vod');
  const [state, setState] = useState(IDLE);
  const [reloadToken, setReloadToken] = useState(0);
  const latest = useRef({});
  latest.current = { categoryName, t, deps };
  const portal = source?.type === 'stalker';
  const sourceId = source?.id ?? null;

  useEffect(() => {
    setState(IDLE);
    if (!portal || !categoryId || categoryId === 'all') return undefined;
    let active = true;
    const extra = latest.current.deps;
    openStalkerCategory({ sourceId, categoryId, type }, {
      db: extra.db ?? db,
      storage: extra.storage ?? globalThis.localStorage,
      syncStalkerCategory: extra.syncStalkerCategory ?? syncCategory,
      cacheMinutes: useSettingsStore.getState().stalkerCategoryCacheMinutes ?? 5,
      now: extra.now,
      isResolving: extra.isResolving ?? (() => globalThis.window?.isPlaybackResolving === true),
      onStart: () => {
        if (active) setState({ status: 'syncing', percent: 0, message: '' });
      },
      onProgress: (percent, message) => {
        if (active) setState({ status: 'syncing', percent: Number(percent) || 0, message: message ?? '' });
      },
    }).then((outcome) => {
      if (!active) return;
      setState(IDLE);
      if (outcome === 'synced') setReloadToken((token) => token + 1);
    }, (error) => {
      if (!active) return;
      setState({ status: 'failed', percent: 0, message: '' });
      const { t: translate, categoryName: name } = latest.current;
      (extra.addToast ?? useToastStore.getState().addToast)(syncFailureText(translate, name, error), 'error');
    });
    return () => {
      active = false;
    };
  }, [portal, sourceId, categoryId, type]);

  return { ...state, reloadToken };
}
