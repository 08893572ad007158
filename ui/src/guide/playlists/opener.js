import { useEffect, useState } from 'react';

/** The window event that asks the guide to show the custom playlists manager. */
export const OPEN_PLAYLISTS_MANAGER_EVENT = 'kemra:open-playlists-manager';

/** Asks the guide, when it is mounted, to show the custom playlists manager. */
export function openCustomPlaylistsManager(target = window) {
  target.dispatchEvent(new CustomEvent(OPEN_PLAYLISTS_MANAGER_EVENT));
}

/** Whether the manager is asked for, and the way to close it again. */
export function useCustomPlaylistsManagerRequest(target = window) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    const onOpen = () => setOpen(true);
    target.addEventListener(OPEN_PLAYLISTS_MANAGER_EVENT, onOpen);
    return () => target.removeEventListener(OPEN_PLAYLISTS_MANAGER_EVENT, onOpen);
  }, [target]);
  return { open, close: () => setOpen(false) };
}
