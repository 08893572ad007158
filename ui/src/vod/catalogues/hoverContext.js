import { createContext, useContext, useMemo } from 'react';

// The hover card's handlers for the cards inside a HoverDetailsProvider.
export const HoverDetailsContext = createContext(null);

const NOTHING = Object.freeze({ onMouseEnter: undefined, onMouseLeave: undefined, onClick: () => {} });

/** What a card of `item` hands to its element: enter, leave and click; inert outside a provider. */
export function useHoverCardHandlers(item) {
  const hover = useContext(HoverDetailsContext);
  return useMemo(() => (hover ? {
    onMouseEnter: (event) => hover.enter(item, event.currentTarget, event),
    onMouseLeave: () => hover.leave(),
    onClick: () => hover.click(),
  } : NOTHING), [hover, item]);
}
