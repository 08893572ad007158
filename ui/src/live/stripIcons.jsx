import { LineIcon } from '../kit/icons.jsx';

// The strip's line drawings, in the current text colour.
const PATHS = {
  allChannels: 'M3 7h18v11H3zM8 21h8M12 18v3M8 3l4 4 4-4',
  favorites: 'M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8-5.2-2.8-5.2 2.8 1-5.8-4.3-4.1 5.9-.9z',
  watchlist: 'M6 3h12v18l-6-4-6 4z',
  recent: 'M12 12m-9 0a9 9 0 1 0 18 0a9 9 0 1 0-18 0M12 7v5l3 2',
  group: 'M4 6h16M4 12h16M4 18h10',
  individual: 'M8 6h12M8 12h12M8 18h12M4 6h.01M4 12h.01M4 18h.01',
  folder: 'M3 6.5h6l2 2h10v10.5H3z',
  chevron: 'M9 6l6 6-6 6',
  plus: 'M12 5v14M5 12h14',
  hide: 'M15 6l-6 6 6 6',
  show: 'M9 6l6 6-6 6',
  search: 'M11 11m-7 0a7 7 0 1 0 14 0a7 7 0 1 0-14 0M20 20l-4-4',
  close: 'M6 6l12 12M18 6L6 18',
  playlist: 'M4 6h11M4 12h11M4 18h7M17 14v6M17 14l4-1.5',
};

export default function StripIcon({ name, size = 16, className = 'strip-icon' }) {
  return <LineIcon d={PATHS[name]} size={size} className={className} />;
}
