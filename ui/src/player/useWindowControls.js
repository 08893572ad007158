import { useCallback, useEffect, useState } from 'react';
import { getCurrentWindow } from '../shell/window.js';

export const RESIZE_SETTLE_MS = 50;

const quietly = (work, fallback) => Promise.resolve().then(work).catch(() => fallback);

/** The title bar's window buttons and the window's maximised and full-screen states. */
export function useWindowControls() {
  const [isMaximized, setMaximized] = useState(false);
  const [isFullscreen, setFullscreen] = useState(false);

  const readState = useCallback(async () => {
    const win = getCurrentWindow();
    setMaximized(Boolean(await quietly(() => win.isMaximized(), false)));
    setFullscreen(Boolean(await quietly(() => win.isFullscreen(), false)));
  }, []);

  useEffect(() => {
    let timer;
    readState();
    const onResize = () => {
      clearTimeout(timer);
      timer = setTimeout(readState, RESIZE_SETTLE_MS);
    };
    window.addEventListener('resize', onResize);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('resize', onResize);
    };
  }, [readState]);

  const handleMinimize = useCallback(() => quietly(() => getCurrentWindow().minimize()), []);
  const handleMaximize = useCallback(async () => {
    const win = getCurrentWindow();
    if (await quietly(() => win.isFullscreen(), false)) await quietly(() => window.mpv.toggleFullscreen());
    else await quietly(() => win.toggleMaximize());
    await readState();
  }, [readState]);
  const handleClose = useCallback(() => quietly(() => getCurrentWindow().close()), []);

  return { handleMinimize, handleMaximize, handleClose, isMaximized, isFullscreen, refreshWindowState: readState };
}
