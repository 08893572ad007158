import { useEffect, useState } from 'react';
import { dbEvents } from '../library/index.js';
import { useSettingsStore } from '../settings/store.js';
import { getChannelMetadata } from './channelMetadata.js';
import { badgeTexts } from './badgeText.js';
import './metadataBadge.css';

/** The stream's stored row, read again on every change of the metadata table. */
export function useChannelMetadata(streamId) {
  const [row, setRow] = useState(null);
  useEffect(() => {
    let active = true;
    const read = () => getChannelMetadata(streamId).then((next) => { if (active) setRow(next); }, () => {});
    setRow(null);
    if (streamId) read();
    const release = dbEvents.subscribe('channelMetadata', read);
    return () => {
      active = false;
      release();
    };
  }, [streamId]);
  return row;
}

/** The quality badge beside a channel's name. */
export default function MetadataBadge({ streamId, variant = 'compact', place = 'epg', singleLine = false, ...options }) {
  const settings = useSettingsStore();
  const row = useChannelMetadata(streamId);
  const texts = badgeTexts(row, settings, place, options);
  if (!texts) return null;
  if (variant !== 'detailed') {
    return texts.quality ? <span className="metadata-badge compact"><span className="metadata-quality">{texts.quality}</span></span> : null;
  }
  const first = [texts.quality, texts.fps, texts.sound].filter(Boolean);
  const rates = [texts.videoBitrate, texts.audioBitrate].filter(Boolean);
  if (first.length === 0 && rates.length === 0) return null;
  const oneRow = singleLine || place === 'sports';
  const rateRow = rates.length > 0 && <span className="metadata-rates">{rates.join(' · ')}</span>;
  return (
    <span className={`metadata-badge detailed${oneRow ? ' single-line' : ''}`}>
      <span className="metadata-row">
        {texts.quality && <span className="metadata-quality">{texts.quality}</span>}
        {texts.fps && <span className="metadata-part">{texts.fps}</span>}
        {texts.sound && <span className="metadata-part">{texts.sound}</span>}
        {oneRow && rateRow}
      </span>
      {!oneRow && rateRow && <span className="metadata-row">{rateRow}</span>}
    </span>
  );
}
