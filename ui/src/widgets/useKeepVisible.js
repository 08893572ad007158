import { useCallback, useEffect, useRef } from 'react';
import { isNearEnd, isUserScroll, keepVisibleStep, runsOnContentChange } from './keepVisible.js';

/**
 * Applies the keep-visible rule to a scrolling list element: when `channelKey`
 * changes, and at most once per animation frame when `contentKey` changes.
 * `currentIndex` is the playing row's index among `count` rows (-1 when absent);
 * rows carry `data-row-index`. Answers the list's scroll handler.
 */
export function useKeepVisible(listRef, { channelKey, contentKey, currentIndex, count }) {
  const state = useRef({ userScrolled: false, remembered: null, setByRule: null, lastChannel: undefined, frame: 0 });
  const latest = useRef({ currentIndex, count });
  latest.current = { currentIndex, count };

  const run = useCallback((changed) => {
    const list = listRef.current;
    if (!list) return;
    const { currentIndex: index, count: rows } = latest.current;
    const node = index >= 0 ? list.querySelector(`[data-row-index="${index}"]`) : null;
    const s = state.current;
    const result = keepVisibleStep({
      changed,
      remembered: s.remembered,
      userScrolled: s.userScrolled,
      maxOffset: list.scrollHeight - list.clientHeight,
      row: node ? { top: node.offsetTop, height: node.offsetHeight } : null,
      scrollTop: list.scrollTop,
      listHeight: list.clientHeight,
      nearEnd: index >= 0 && isNearEnd(index, rows),
    });
    s.userScrolled = result.userScrolled;
    s.remembered = result.remembered;
    if (result.target !== null && result.target !== list.scrollTop) {
      s.setByRule = result.target;
      list.scrollTop = result.target;
    }
  }, [listRef]);

  useEffect(() => {
    const s = state.current;
    if (s.lastChannel === channelKey) return;
    s.lastChannel = channelKey;
    run(true);
  }, [channelKey, run]);

  useEffect(() => {
    const s = state.current;
    const { currentIndex: index, count: rows } = latest.current;
    if (!runsOnContentChange({ userScrolled: s.userScrolled, nearEnd: index >= 0 && isNearEnd(index, rows) })) return undefined;
    if (s.frame) return undefined;
    s.frame = requestAnimationFrame(() => {
      s.frame = 0;
      run(false);
    });
    return undefined;
  }, [contentKey, run]);

  useEffect(() => () => cancelAnimationFrame(state.current.frame), []);

  return useCallback((event) => {
    const s = state.current;
    const top = event.currentTarget.scrollTop;
    if (!isUserScroll(top, s.setByRule)) return;
    s.setByRule = null;
    s.userScrolled = true;
    s.remembered = top;
  }, []);
}
