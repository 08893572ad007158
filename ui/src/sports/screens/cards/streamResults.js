import { create } from 'zustand';

/**
 * The channels "List Streams Here" found, by event id, for the page's life:
 * a card drawn again shows the same results.
 */
export const useCardStreamResults = create((set, get) => ({
  results: {},
  remember: (eventId, channels) => set({ results: { ...get().results, [eventId]: channels } }),
  forget: (eventId) => {
    const { [eventId]: _gone, ...rest } = get().results;
    set({ results: rest });
  },
}));
