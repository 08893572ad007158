import { createContext, useContext } from 'react';

/**
 * What every view of the Stremio page shares: `addons` (the enabled addons),
 * `openItem(item)` (a list item, looked up first), `openMeta(meta,
 * preselect)` (a full description), `scrollRef` (the main scroll box) and
 * `slots` (views other features give the page).
 */
export const StremioPageContext = createContext({
  addons: [], openItem: () => {}, openMeta: () => {}, scrollRef: { current: null }, slots: {},
});

export const useStremioPage = () => useContext(StremioPageContext);
