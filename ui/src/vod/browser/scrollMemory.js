// Scroll positions of the VOD lists, kept for the page's lifetime: a list
// that comes back (another category and back, or the page closed and opened)
// returns to where it was. A list left at its bottom follows it to the new
// bottom while it still grows.
import { useEffect } from 'react';
import { create } from 'zustand';

export const WAIT_FOR_BOX_FRAMES = 600;
export const REACH_OFFSET_FRAMES = 300;
const BOTTOM_SLACK_PX = 4;
const STABLE_FRAMES = 2;
const nextFrame = (work) => globalThis.requestAnimationFrame?.(work);

export const useVodScrollMemory = create((set, get) => ({
  positions: {},
  remember(key, position) {
    set({ positions: { ...get().positions, [key]: position } });
  },
}));

/** The key of a browse list: "vod", the type, "cat", the category, "q", the search. */
export const browseScrollKey = (type, categoryId, search) => ['vod', type, 'cat', categoryId ?? 'all', 'q', search ?? ''].join(':');
/** The key of the recent or favourites list of a type. */
export const listScrollKey = (type, list) => ['vod', type, 'list', list].join(':');

/**
 * Follows the scroll box of `ref` under `key`: its position is remembered as
 * it scrolls and restored when `ready` (the list has items). `frame` is the
 * animation frame scheduler (tests give their own).
 */
export function useScrollMemory(key, ref, ready, frame = nextFrame) {
  useEffect(() => {
    if (!key || !ready) return undefined;
    let cancelled = false;
    let node = null;
    const saved = useVodScrollMemory.getState().positions[key] ?? null;
    const onScroll = () => {
      if (!node) return;
      const atBottom = node.scrollHeight - node.scrollTop - node.clientHeight <= BOTTOM_SLACK_PX;
      useVodScrollMemory.getState().remember(key, { offset: node.scrollTop, atBottom });
    };
    const attach = (box) => {
      node = box;
      node.addEventListener('scroll', onScroll, { passive: true });
    };
    const restore = (box) => {
      if (!saved) {
        box.scrollTop = 0;
        return;
      }
      let tries = 0;
      let lastHeight = -1;
      let stable = 0;
      const step = () => {
        if (cancelled) return;
        tries += 1;
        if (saved.atBottom) {
          box.scrollTop = box.scrollHeight;
          stable = box.scrollHeight === lastHeight ? stable + 1 : 0;
          lastHeight = box.scrollHeight;
          if (stable >= STABLE_FRAMES || tries >= REACH_OFFSET_FRAMES) return;
        } else {
          box.scrollTop = saved.offset;
          if (Math.abs(box.scrollTop - saved.offset) < 1 || tries >= REACH_OFFSET_FRAMES) return;
        }
        frame(step);
      };
      step();
    };
    let waited = 0;
    const waitForBox = () => {
      if (cancelled) return;
      const box = ref.current;
      if (box) {
        restore(box);
        attach(box);
        return;
      }
      waited += 1;
      if (waited < WAIT_FOR_BOX_FRAMES) frame(waitForBox);
    };
    waitForBox();
    return () => {
      cancelled = true;
      node?.removeEventListener('scroll', onScroll);
    };
  }, [key, ready, ref, frame]);
}
