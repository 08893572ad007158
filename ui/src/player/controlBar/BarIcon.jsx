// Line icons of the control bar, drawn with the current text colour.
import { LineIcon } from '../../kit/icons.jsx';

const PATHS = {
  volumeHigh: 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6M18.5 6.5a8 8 0 0 1 0 11',
  volumeLow: 'M4 9h4l5-4v14l-5-4H4zM16 9a4 4 0 0 1 0 6',
  muted: 'M4 9h4l5-4v14l-5-4H4zM16 9l5 6M21 9l-5 6',
  previous: 'M6 5v14M19 5l-10 7 10 7z',
  next: 'M18 5v14M5 5l10 7-10 7z',
  play: 'M7 4l13 8-13 8z',
  pause: 'M7 5h3v14H7zM14 5h3v14h-3z',
  reload: 'M20 11a8 8 0 1 0-2.3 5.7M20 5v6h-6',
  stop: 'M6 6h12v12H6z',
  guide: 'M3 5h18v14H3zM3 10h18M9 10v9',
  stats: 'M12 12m-9 0a9 9 0 1 0 18 0a9 9 0 1 0-18 0M12 11v6M12 7.5v.01',
  aspect: 'M3 6h18v12H3zM7 10V9h2M17 14v1h-2',
  audio: 'M9 18V6l11-2v12M9 18a3 3 0 1 1-6 0 3 3 0 0 1 6 0zM20 16a3 3 0 1 1-6 0 3 3 0 0 1 6 0z',
  subtitles: 'M3 5h18v14H3zM7 13h4M13 13h4M7 16h10',
  swap: 'M4 8h14l-4-4M20 16H6l4 4',
  pip: 'M3 5h18v14H3zM12 12h7v5h-7z',
  queue: 'M4 6h12M4 12h12M4 18h8M19 15v6M16 18h6',
  fullscreen: 'M4 9V4h5M20 9V4h-5M4 15v5h5M20 15v5h-5',
  skip: 'M5 5l9 7-9 7zM17 5v14',
  back: 'M19 5l-9 7 9 7zM7 5v14',
  stopwatch: 'M12 13m-8 0a8 8 0 1 0 16 0a8 8 0 1 0-16 0M12 13V9M10 2h4M18 5l1.5-1.5',
};

export default function BarIcon({ name, size = 18 }) {
  return <LineIcon d={PATHS[name]} size={size} className="cb-icon" />;
}
