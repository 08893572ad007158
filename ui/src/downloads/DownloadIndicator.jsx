import { useTranslation } from 'react-i18next';
import { LineIcon } from '../kit/icons.jsx';
import { useDownloadsStore } from './liveStore.js';
import './downloads.css';

const ARROW = 'M12 4v11M7 10l5 5 5-5M5 20h14';

/** How many downloads run now; nothing while none does. `size` "small" fits the title bar. */
export default function DownloadIndicator({ size = 'small', store = useDownloadsStore }) {
  const { t } = useTranslation('downloads');
  const running = store((state) => state.downloads.filter((entry) => entry.status === 'downloading').length);
  if (running === 0) return null;
  const label = t('indicator.running', { count: running });
  return (
    <span className={`download-indicator ${size}`} role="status" title={label} aria-label={label} data-testid="download-indicator">
      <LineIcon d={ARROW} size={size === 'small' ? 14 : 18} />
      <span className="download-indicator-count">{running}</span>
    </span>
  );
}
