import { create } from 'zustand';
import { dbEvents } from '../library/index.js';

/** Favourite changes shown before the library confirms them; emptied when the channels change. */
export const useFavoriteOverrides = create((set) => ({
  overrides: {},
  setOverride: (streamId, value) => set((state) => {
    const overrides = { ...state.overrides };
    if (value === undefined) delete overrides[streamId];
    else overrides[streamId] = value;
    return { overrides };
  }),
}));

dbEvents.subscribe('channels', () => useFavoriteOverrides.setState({ overrides: {} }));
